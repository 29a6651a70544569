#pragma once

// Every label of the program shows its text as plain text: a title, a name or a note typed or
// imported with markup in it ("<b>", "<img …>", "&amp;") is shown exactly as typed, never
// interpreted. No label of ours is rich text by design; one that ever is says so by setting its
// text format to Qt::RichText before it is shown.
void install_plain_labels();
