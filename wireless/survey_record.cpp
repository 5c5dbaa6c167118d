// The survey record's text and a fresh table of records.
#include <cstring>
#include <string_view>

#include "wireless/survey.h"

namespace {

// True when text holds word as a run of whole blank-separated words.
bool holds_words(std::string_view text, std::string_view word) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || text[at - 1] == ' ') && (end == text.size() || text[end] == ' ')) return true;
    }
    return false;
}

}  // namespace

void append_survey_word(site_survey_data &rec, const char *word) {
    const std::string_view w(word);
    const std::string_view text(rec.ENCINFO, strnlen(rec.ENCINFO, sizeof rec.ENCINFO - 1));
    if (w.empty() || holds_words(text, w)) return;
    const size_t blank = text.empty() ? 0 : 1;
    if (text.size() + blank + w.size() > sizeof rec.ENCINFO - 1) return;
    char *at = rec.ENCINFO + text.size();
    if (blank) *at++ = ' ';
    memcpy(at, w.data(), w.size());
    at[w.size()] = '\0';
}

std::vector<site_survey_data> new_survey_table() {
    std::vector<site_survey_data> table(SITE_SURVEY_NUM);
    for (site_survey_data &rec : table) {
        memset(&rec, 0, sizeof rec);
        rec.numsta = -1;
    }
    return table;
}
