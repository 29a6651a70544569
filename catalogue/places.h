/*
 * Declares the writes on storage places, each reporting its outcome as a WriteResult.
 */
#pragma once

#include "catalogue/write_result.h"

#include <QString>

// Storage places (`rangement`).
WriteResult create_storage_place(const QString& name);
WriteResult rename_storage_place(const QString& new_name, qint64 id);
WriteResult delete_storage_place(qint64 id);
