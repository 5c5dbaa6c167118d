/*
 * Keeps word lists free of duplicates by testing membership before each append, through the shared
 * string helpers.
 */
#include "platform/utils/strings.h"
#include "qos/qos_internal.h"

void append_unique_word(std::string &list, std::string_view word) {
    if (!word_in_list(list, word))
        strspcattach(list, word);
}

bool word_in_list(const std::string &list, std::string_view word) {
    return strhas(list, word);
}
