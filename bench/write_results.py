#!/usr/bin/env python3
"""Turns the benchmark output of scripts/bench into bench/RESULTS.md: each figure beside its floor."""
import json
import os
import platform
import sys

out = sys.argv[1]
with open(os.path.join(out, "browse.json")) as f:
    browse = json.load(f)
with open(os.path.join(out, "layout.json")) as f:
    layout = json.load(f)

# Later partial runs (browse-*.json) replace the figures they hold.
extra = []
for name in sorted(os.listdir(out)):
    if name.startswith("browse-") and name.endswith(".json"):
        with open(os.path.join(out, name)) as f:
            extra += json.load(f)["benchmarks"]

times = {}
for b in browse["benchmarks"] + extra:
    name, *args = b["name"].split("/")
    key = tuple(a.split(":")[1] for a in args if ":" in a)
    times[(name, key)] = b["real_time"]  # milliseconds


def size_label(key):
    books, cover = key[0], key[1]
    label = f"{int(books):,} books".replace(",", " ")
    label += ", covers" if cover != "0" else ""
    if len(key) > 2:
        label += ", " + ["all loans", "current loans", "date range"][int(key[2])]
    return label


def table(title, pairs):
    lines = [f"### {title}", "", "| Base | Operation | ms | Floor ms | Ratio |", "|---|---|---:|---:|---:|"]
    for label, op, floor in pairs:
        keys = sorted({k for (n, k) in times if n == op}, key=lambda k: [int(x) for x in k])
        for key in keys:
            value = times[(op, key)]
            base = times.get((floor, key)) if floor else None
            ratio = f"{value / base:.2f}" if base else ""
            floor_text = f"{base:.3f}" if base else ""
            lines.append(f"| {size_label(key)} | {label} | {value:.3f} | {floor_text} | {ratio} |")
    return "\n".join(lines) + "\n"


print("# Benchmark results")
print()
print(f"Measured on {platform.machine()}, {os.cpu_count()} cores, by `scripts/bench`; "
      "every floor is measured in the same run. Times are wall-clock milliseconds.")
print()
print("### Start-up (fresh process, until the main window shows its filled lists)")
print()
print("Floor: a bare Qt program that reads the same titles in order and shows them in one list view "
      "(`startup_floor_probe`), measured on the same base right after. The last column is the peak once "
      "the search index, read on a worker thread soon after the window shows, is in memory.")
print()
print("| Base | ms | Floor ms | Ratio | Peak memory MB | Floor MB | Ratio | Web engine processes | Lists filled | Peak with the search index MB |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
with open(os.path.join(out, "startup.txt")) as f:
    for line in f:
        fields = line.split()
        if len(fields) != 14:
            sys.exit(f"startup.txt: a line of {len(fields)} fields, not 14: {line.strip()}")
        books, cover, ms, mb, children, shown, indexed, _quiet, _cpu, _asked, _disk, _keystroke, floor_ms, floor_mb = fields
        print(f"| {size_label((books, cover))} | {ms} | {floor_ms} | {int(ms) / max(1, int(floor_ms)):.2f} | {mb} | {floor_mb} | "
                  f"{float(mb) / float(floor_mb):.2f} | {children} | {'yes' if shown == '1' else 'no'} | {indexed} |")
print()
if os.path.exists(os.path.join(out, "start-covers.txt")):
    print("### Start on 100 000 books with 100 KB covers (a 10 GB base), warm and cold")
    print()
    print("Cold: the page cache dropped first, as after a reboot. \"Kept\": the search index the last run kept in the "
          "user's cache folder; \"first\": none kept yet, every book read. Quiet: the search index ready and no "
          "reading left on the worker thread. Disk MB: what the disk gave the process. Floor: a bare Qt list of the "
          "same titles on the same base, in the same conditions. Goals beside each figure. \"Made elsewhere\": the "
          "first opening of a base whose indexes another program never made: the window shows at once, and the base "
          "is checked whole and its indexes made behind it; quiet once they are made and the search index read (no "
          "goal was set); its peak counts the base file, mapped while it is read whole: the system's file cache, let "
          "go once the indexes are made.")
    print()
    print("| Start | Window ms | Goal | Floor ms | Quiet ms | Goal | CPU ms | Disk MB | Goal | Peak MB | Goal | Floor MB | Search ms | Goal |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    with open(os.path.join(out, "start-covers.txt")) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 15:
                sys.exit(f"start-covers.txt: a line of {len(fields)} fields, not 15: {line.strip()}")
            run, books, cover, ms, ready_mb, children, shown, peak, quiet, cpu, asked, disk, keystroke, floor_ms, floor_mb = fields
            cold = run.startswith("cold")
            elsewhere = "unindexed" in run
            label = ("cold" if cold else "warm") + (", made elsewhere" if elsewhere else ", first" if "unkept" in run else ", kept")
            goal = (lambda value: "" if elsewhere else value)
            print(f"| {label} | {ms} | {goal(2000 if cold else 500)} | {floor_ms} | {quiet} | {goal(5000 if cold else 1000)} | "
                  f"{float(cpu):.0f} | {disk} | {goal(200 if cold else '')} | {peak} | {goal(100)} | {floor_mb} | {keystroke} | 50 |")
    print()
print(table("Lists", [("reload_all_lists", "reload_all_lists_bench", "reload_floor_bench"),
                      ("title filter keystroke", "filter_books_bench", "filter_books_floor_bench"),
                      ("author filter keystroke", "filter_authors_bench", "filter_authors_floor_bench"),
                      ("publisher filter keystroke", "filter_publishers_bench", "filter_publishers_floor_bench")]))
print(table("Cards", [("show_book_card", "book_card_bench", "book_card_floor_bench"),
                      ("show_author_card", "author_card_bench", "author_card_floor_bench"),
                      ("show_publisher_card", "publisher_card_bench", "publisher_card_floor_bench"),
                      ("show_category_node (category 50)", "category_node_bench", "category_node_floor_bench")]))
print(table("Loans", [("refresh_loans_list", "loans_list_bench", "loans_list_floor_bench")]))
print(table("Printing", [("select_family (Books)", "select_family_bench", "select_family_floor_bench"),
                         ("merge_document, default book list, up to 10 000 rows", "merge_bench", "merge_floor_bench")]))
for b in layout["benchmarks"]:
    print("### Layout")
    print()
    print(f"One `apply_layout` pass over {int(b.get('controls', 0))} recorded controls: "
          f"{b['real_time']:.1f} {b['time_unit']}.")

print_file = os.path.join(out, "print.txt")
if os.path.exists(print_file):
    runs = {}
    with open(print_file) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5:
                # kind, records, ms, printed, [what the categories run says of its progress dialog], pages
                kind, records, ms, printed, pages = fields[0], fields[1], fields[2], fields[3], fields[-1]
                runs[(kind, int(records))] = (int(ms), printed == "1", pages, " ".join(fields[4:-1]))
    print()
    print("### Printing to PDF (fresh process, from the click on the print button to the PDF written)")
    print()
    print("| Document | Records | ms | Pages | Printed |")
    print("|---|---:|---:|---:|---:|")
    labels = {"card": "default book card", "list": "default book list", "categories": "default category list"}
    for (kind, records), (ms, printed, pages, progress) in sorted(runs.items()):
        label = labels.get(kind, kind) + (f" ({progress} while it is read and laid out)" if progress else "")
        print(f"| {label} | {records:,} | {ms} | {pages} | {'yes' if printed else 'no'} |".replace(",", " "))
    if ("card", 100) in runs and ("card", 1000) in runs:
        print()
        print(f"1 000 cards cost {runs[('card', 1000)][0] / runs[('card', 100)][0]:.1f} times 100 cards (linear: 10).")

tools_file = os.path.join(out, "tools.json")
if os.path.exists(tools_file):
    with open(tools_file) as f:
        tools = {b["name"]: b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
    print()
    print("### Tools tab")
    print()
    print("| Work | ms | Floor | Floor ms | Ratio | Goal |")
    print("|---|---:|---|---:|---:|---:|")
    for name, b in sorted(tools.items()):
        if name.startswith("import_bench/"):
            # The floor's name carries the same suffixes as the runs (min_warmup_time…).
            floor = next((v for k, v in tools.items() if k.split("/")[0] == "import_floor_bench"), None)
            label = f"import of 10 000 rows, {b.get('label', '')} file"
            floor_label, goal = "bare inserts in one transaction", "<= 3"
        elif name.startswith("export_bench/"):
            floor = tools.get(name.replace("export_bench", "export_floor_bench"))
            label = "export of 100 000 books with covers"
            floor_label, goal = "bare reading of the same columns", "<= 2"
        elif name.startswith("backup_bench/"):
            floor = tools.get(name.replace("backup_bench", "backup_floor_bench"))
            books = name.split("books:")[1].split("/")[0]
            label = f"backup of {int(books):,} books with covers".replace(",", " ")
            floor_label, goal = "plain file copy, synced", "<= 1.3"
        elif name.startswith("search_keystroke_bench/"):
            floor = tools.get(name.replace("search_keystroke_bench", "search_keystroke_floor_bench"))
            label = ("search keystroke, 3 words every book holds" if name.endswith("query:0") else "search keystroke, 1 word of a résumé") + ", 100 000 books with covers"
            floor_label, goal = "bare scan of the folded texts", "<= 1.5, < 30 ms"
        elif name.startswith("search_index_bench/"):
            floor = tools.get(name.replace("search_index_bench", "search_index_floor_bench"))
            label, floor_label, goal = "search index read whole (worker thread, after start-up)", "bare read of the same texts", "<= 1.5"
        elif name.startswith("search_after_save_bench/"):
            floor = tools.get("search_keystroke_bench/books:100000/cover:102400/query:1" + name.split("cover:102400")[1]) if "cover:102400" in name else None
            label, floor_label, goal = "search keystroke right after a saved note, 100 000 books with covers", "the keystroke alone", "< 50 ms"
        elif name.startswith("statistics_bench/"):
            floor, label, floor_label, goal = None, "statistics of 100 000 books with covers", "", "< 500 ms"
        else:
            continue
        ratio = f"{b['real_time'] / floor['real_time']:.2f}" if floor else ""
        floor_ms = f"{floor['real_time']:.1f}" if floor else ""
        print(f"| {label} | {b['real_time']:.1f} | {floor_label} | {floor_ms} | {ratio} | {goal} |")

import_file = os.path.join(out, "import.txt")
if os.path.exists(import_file):
    print()
    print("### Import of large files (fresh process, read as a stream: preview, then import in one transaction)")
    print()
    print("| Rows | File MB | s | Peak memory MB | Floor: the process with the base open, MB | Goal |")
    print("|---:|---:|---:|---:|---:|---|")
    with open(import_file) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 6:
                rows, mb, ms, peak, floor, books = fields
                goal = "< 150 MB" if float(mb) < 100 else "< 250 MB"
                note = "" if books == rows else f" (only {books} imported)"
                print(f"| {int(rows):,} | {mb} | {int(ms) / 1000:.1f} | {peak}{note} | {floor} | {goal} |".replace(",", " "))

formats_file = os.path.join(out, "formats.md")
if os.path.exists(formats_file):
    print()
    with open(formats_file) as f:
        print(f.read().rstrip())

def probe_table(name, title):
    """A probe's markdown rows under their heading, when the probe ran."""
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return
    print()
    print("### " + title)
    print()
    print("| Work | ms | Floor | Floor ms | Ratio | Goal | Notes |")
    print("|---|---:|---|---:|---:|---:|---|")
    with open(path) as f:
        print(f.read().rstrip())


probe_table("isbn.txt", "ISBN look-ups and barcodes")
probe_table("arrival.txt", "Getting a whole library in")
probe_table("phone.txt", "The phone's page")
