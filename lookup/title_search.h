#pragma once

#include "lookup/isbn_lookup.h"
#include "lookup/search_parsers.h"

#include <QObject>
#include <functional>

// A book searched by title and author (books without an ISBN, or whose ISBN no source knows):
// the BnF, the SUDOC and Open Library asked at once, the candidates gathered by work. Answers
// are kept for a month like those of ISBNs.
struct SearchResult {
    std::vector<CandidateWork> works;
    int asked = 0, unreachable = 0;
    QStringList log; // answers dropped and why
    bool none_reached() const { return asked > 0 && unreachable == asked; }
};

class TitleSearch final : public QObject {
public:
    explicit TitleSearch(LookupSettings settings, QObject* parent = nullptr);
    ~TitleSearch() override;
    // Asks every search source on; `done` is called once, later, unless another search or
    // `cancel` comes first.
    void search(const TitleQuery& query, std::function<void(const SearchResult&)> done);
    void cancel();
    // The cover a candidate names, checked as a picture; empty when it has none or it cannot be had.
    void fetch_cover(const BookRecord& candidate, std::function<void(const QByteArray&)> done);
    LookupSettings& settings() { return settings_; }

private:
    LookupSettings settings_;
    PoliteFetcher& fetcher_; // the program's
    int ticket_ = 0;        // the search under way
    int covers_ticket_ = 0; // the covers asked
};

// The names of the sources a search asks, among those on.
QStringList search_source_keys(const LookupSettings& settings);
