/*
 * Folds text for comparison: lower case, accents removed, ligatures spelt out. A table built once
 * serves the characters below U+0250, and Qt's own functions serve those above. The same folding
 * exists in two forms, one giving a QString and one writing UTF-8 bytes straight into a buffer, so
 * a change to the rules must be made in both. The search helpers and the book key are built on the
 * QString form.
 */
#include "platform/text_folding.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Folded forms of the characters below U+0250 (Latin-1 and Latin Extended-A/B), built once: one
// character each, but for the ligatures spelt out, kept apart.
struct FoldTable {
    std::array<char16_t, 0x250> single{};
    FoldTable()
    {
        for (char16_t c = 0; c < 0x250; ++c) {
            const QChar ch(c);
            // A canonical decomposition starts with the bare letter: "É" gives "E" and an accent,
            // of which "E" is kept and lowered to "e". Compatibility ones are not followed, so "ª"
            // stays itself.
            const QChar base = ch.decomposition().isEmpty() || ch.decompositionTag() != QChar::Canonical ? ch : ch.decomposition().at(0);
            single[c] = base.toLower().unicode();
        }
        // Its decomposition is not canonical, so the loop above left it as it was; as a plain
        // space it matches text typed with one.
        single[0x00A0] = u' '; // no-break space
    }
};

const FoldTable& fold_table()
{
    static const FoldTable table;
    return table;
}

// "œ" -> "oe": the few characters that fold into two.
const char16_t* spelt_out(char16_t c)
{
    switch (c) {
    case u'Œ':
    case u'œ': return u"oe";
    case u'Æ':
    case u'æ': return u"ae";
    case u'ß': return u"ss";
    default: return nullptr;
    }
}

} // namespace

QString folded(const QString& text)
{
    const FoldTable& table = fold_table();
    // One character for one, written in place; a ligature spelt out makes room for its second.
    const qsizetype size = text.size();
    // Left unfilled because the loop writes from the start and the end is cut to what was written.
    QString result(size, Qt::Uninitialized);
    char16_t* start = reinterpret_cast<char16_t*>(result.data());
    char16_t* out = start;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *out++ = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        } else if (c < 0x250) {
            if (const char16_t* two = spelt_out(c)) {
                // The resize may move the text, so the position is kept as an offset and both
                // pointers are taken again. "Œuvre" grows from 5 to 6 characters this way.
                const qsizetype used = out - start;
                result.resize(result.size() + 1);
                start = reinterpret_cast<char16_t*>(result.data());
                out = start + used;
                *out++ = two[0];
                *out++ = two[1];
            } else {
                *out++ = table.single[c];
            }
        } else if (!ch.isMark()) { // combining accents typed apart from their letter are left out
            *out++ = ch.toLower().unicode();
        }
    }
    // Drops the places left over by combining accents that were skipped.
    result.truncate(out - start);
    return result;
}

namespace {

// Writes one character as one to four bytes and returns the place after them: "ø", U+00F8, gives
// C3 B8. Nothing is checked here, so the caller must provide the room.
char* put_utf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

#if defined(__SSE2__)
// Eight ASCII units at once, lower-cased and narrowed to bytes: most of a catalogue's text.
// Stops at the first group holding any other character.
qsizetype put_ascii_run(char*& put, const char16_t* units, qsizetype size)
{
    qsizetype i = 0;
    // A unit below 0x80 has none of these bits, so the masked value is zero for ASCII alone.
    const __m128i not_ascii = _mm_set1_epi16(short(0xff80));
    const __m128i before_a = _mm_set1_epi16('A' - 1), after_z = _mm_set1_epi16('Z' + 1), to_lower = _mm_set1_epi16(32);
    // Fewer than eight units left are the caller's to do one by one. `put` moves in step with `i`,
    // one byte for each unit.
    for (; i + 8 <= size; i += 8, put += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        // The comparison gives two set bits per ASCII unit, so 0xffff means that all eight are.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, not_ascii), _mm_setzero_si128())) != 0xffff)
            break;
        // Each capital's lane becomes all ones, which lets 32 through to the addition; the other
        // lanes add 0.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, before_a), _mm_cmplt_epi16(v, after_z));
        v = _mm_add_epi16(v, _mm_and_si128(upper, to_lower));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(put), _mm_packus_epi16(v, v));
    }
    return i;
}
#endif

} // namespace

// Writes at `put` and returns the end, without a closing zero. The buffer must hold three bytes
// for each unit of `text`: a single unit gives at most three, and a surrogate pair four for its
// two.
char* put_folded_utf8(char* put, QStringView text)
{
    const FoldTable& table = fold_table();
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    qsizetype i = 0;
    while (i < size) {
#if defined(__SSE2__)
        i += put_ascii_run(put, units + i, size - i);
        // The fast run may have used up the text, and units[i] would then lie past its end.
        if (i >= size)
            break;
#endif
        const char16_t c = units[i];
        if (c < 0x80) {
            *put++ = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
        } else if (c < 0x250) {
            if (const char16_t* two = spelt_out(c)) {
                *put++ = char(two[0]);
                *put++ = char(two[1]);
            } else {
                put = put_utf8(put, table.single[c]);
            }
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            // The two halves are joined first, because case and mark are properties of the whole
            // character.
            const char32_t full = QChar::surrogateToUcs4(c, units[i + 1]);
            // Steps over the second half; the increment at the end of the loop steps over the
            // first.
            ++i;
            if (!QChar::isMark(full))
                put = put_utf8(put, QChar::toLower(full));
        } else if (!QChar::isMark(char32_t(c))) {
            put = put_utf8(put, QChar::toLower(char32_t(c)));
        }
        ++i;
    }
    return put;
}

void append_folded_utf8(QByteArray& out, QStringView text)
{
    const qsizetype before = out.size();
    // At least doubles the capacity, so that many small appends to one buffer do not copy it each
    // time.
    if (out.capacity() < before + text.size() * 3)
        out.reserve(std::max(out.capacity() * 2, before + text.size() * 3));
    // Sized for the worst case, then cut to what was written: "Été" adds 9 bytes and keeps 3.
    out.resize(before + text.size() * 3);
    char* const begin = out.data() + before;
    out.resize(before + (put_folded_utf8(begin, text) - begin));
}

// Only `text` is folded here: the part must come already folded, since "É" would never be found in
// the folded "ete".
bool folded_contains(const QString& text, const QString& folded_part)
{
    return folded(text).contains(folded_part);
}

bool folded_starts_with(const QString& text, const QString& folded_part)
{
    return folded(text).startsWith(folded_part);
}

// Keeps letters and digits, with one space between words: " L'Été, (1942)" gives "l ete 1942".
QString folded_words(const QString& text)
{
    const QString f = folded(text);
    QString result;
    result.reserve(f.size());
    bool space = false;
    for (const QChar ch : f) {
        if (ch.isLetterOrNumber()) {
            // The space waits for the next word, so none is left at the start or the end and a run
            // of punctuation gives just one.
            if (space && !result.isEmpty())
                result.append(u' ');
            result.append(ch);
            space = false;
        } else {
            space = true;
        }
    }
    return result;
}

// The tab cannot occur inside a part, as folded_words turns it into a space, so "ab" with "c" and
// "a" with "bc" give different keys. Books differing only in case, accents or punctuation share
// one.
QString same_book_key(const QString& titre, const QString& nom, const QString& prenom)
{
    return folded_words(titre) + u'\t' + folded_words(nom) + u'\t' + folded_words(prenom);
}
