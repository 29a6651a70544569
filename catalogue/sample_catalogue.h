#pragma once

#include <QString>

// A few books with their authors, publishers, categories and places, written into the empty base
// at `path`, so that pictures and try-outs show a catalogue in use. False when a row could not be written.
bool fill_sample_catalogue(const QString& path);
