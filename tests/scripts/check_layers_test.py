#!/usr/bin/env python3
"""The layer check refuses each fault of its table, each in a small tree of its own, and passes
a sound tree and a circle it names with its reason."""
import os
import subprocess
import sys
import tempfile

check = sys.argv[1]

# Each case: the files of a tree, and the words the check must print (None: it must pass).
cmake = ("add_library(folian_catalogue STATIC\n  catalogue/names.cpp\n)\n"
         "target_link_libraries(folian_catalogue PUBLIC Qt6::Core Qt6::Sql)\n"
         "add_library(folian_formats STATIC formats/csv.cpp)\ntarget_link_libraries(folian_formats PUBLIC folian_catalogue Qt6::Core)\n"
         "add_library(folian_core STATIC ui/list.cpp)\ntarget_link_libraries(folian_core PUBLIC folian_formats Qt6::Widgets)\n")
sound = {"CMakeLists.txt": cmake, "catalogue/names.h": '#include <QString>\n', "catalogue/names.cpp": '#include <QSqlQuery>\n',
         "formats/csv.cpp": '#include "catalogue/names.h"\n#include <QFile>\n',
         "ui/list.cpp": '#include "formats/csv.h"\n#include <QWidget>\n'}
cases = [
    ("a sound tree", sound, None),
    ("a raw SQLite call outside catalogue/",
     {**sound, "ui/fast.cpp": 'void f(sqlite3* db) { sqlite3_exec(db, "VACUUM", 0, 0, 0); }\n'},
     "ui/fast.cpp: calls SQLite outside catalogue/"),
    ("SQLite's header outside catalogue/", {**sound, "lookup/cache.cpp": "#include <sqlite3.h>\n"},
     "lookup/cache.cpp: calls SQLite outside catalogue/"),
    ("statements in a window", {**sound, "tools/count.cpp": "QSqlQuery query;\n"},
     "tools/count.cpp: runs statements outside catalogue/"),
    ("a widget in catalogue/", {**sound, "catalogue/form.cpp": "#include <QWidget>\n"},
     "catalogue/form.cpp: includes <QWidget>, not Qt Core or Qt Sql, the Qt modules folian_catalogue links"),
    ("a widget in the formats", {**sound, "formats/csv.cpp": "#include <QWidget>\n"},
     "formats/csv.cpp: includes <QWidget>, not Qt Core, the Qt modules folian_formats links"),
    ("a header alone takes the strictest library of its folder", {**sound, "formats/names.h": "#include <QSqlError>\n"},
     "formats/names.h: includes <QSqlError>, not Qt Core, the Qt modules folian_formats links"),
    ("the formats reaching above them", {**sound, "formats/shown.cpp": '#include "ui/list.h"\n'},
     "formats/shown.cpp: formats/ includes ui/, a layer above it"),
    ("a layer that includes one above it", {**sound, "catalogue/shown.cpp": '#include "ui/list.h"\n'},
     "catalogue/shown.cpp: catalogue/ includes ui/, a layer above it"),
    ("a thread of its own", {**sound, "ui/slow.cpp": "auto f = std::async(std::launch::async, work);\n"},
     "ui/slow.cpp: starts a thread of its own; work off the main thread goes through run_in_worker"),
    ("a circle of files in one folder",
     {**sound, "options/a.h": '#include "options/b.h"\n', "options/b.cpp": '#include "options/c.h"\n',
      "options/c.cpp": '#include "options/a.h"\n'},
     "options/a options/b options/c: include each other in a circle"),
    ("a circle named with its reason",
     {**sound, "entry/entry_window.cpp": '#include "entry/save_entry.h"\n',
      "entry/save_entry.cpp": '#include "entry/entry_window.h"\n'},
     None),
]

failures = 0
for name, files, expected in cases:
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, check, "--root", tree], capture_output=True, text=True)
        said = run.stderr.strip()
        good = run.returncode == 0 and said == "" if expected is None else run.returncode == 1 and expected in said.splitlines()
        if not good:
            failures += 1
            print(f"{name}: exit {run.returncode}, said {said!r}, expected {expected!r}")
sys.exit(1 if failures else 0)
