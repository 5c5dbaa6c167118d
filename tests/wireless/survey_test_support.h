// What the survey tests share: information elements built byte by byte, and
// a buffer whose end touches an unmapped page, so a decoder that reads one
// byte past its input faults even without a sanitizer.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "wireless/survey.h"

namespace survey_test {

using Bytes = std::vector<unsigned char>;

inline Bytes ie(unsigned id, const Bytes &body) {
    Bytes out{static_cast<unsigned char>(id), static_cast<unsigned char>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes text(const char *s) { return Bytes(s, s + strlen(s)); }

inline Bytes suite(unsigned char a, unsigned char b, unsigned char c, unsigned char type) { return {a, b, c, type}; }
inline Bytes ieee(unsigned char type) { return suite(0x00, 0x0f, 0xac, type); }
inline Bytes ms(unsigned char type) { return suite(0x00, 0x50, 0xf2, type); }

// A suite list: little-endian count, then the suites.
inline Bytes suites(std::initializer_list<Bytes> list) {
    Bytes out{static_cast<unsigned char>(list.size()), 0};
    for (const Bytes &s : list) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// An RSN element's body: version 1, group cipher, pairwise and key-management lists.
inline Bytes rsn_body(const Bytes &group, std::initializer_list<Bytes> pairwise, std::initializer_list<Bytes> akm) {
    return cat({{1, 0}, group, suites(pairwise), suites(akm)});
}

class Guarded {
public:
    explicit Guarded(const Bytes &data) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        map_ = static_cast<unsigned char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(map_ + page, page, PROT_NONE);
        len_ = data.size();
        at_ = map_ + page - len_;
        if (len_) memcpy(at_, data.data(), len_);
        size_ = 2 * page;
    }
    ~Guarded() { munmap(map_, size_); }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    const unsigned char *data() const { return at_; }
    size_t size() const { return len_; }

private:
    unsigned char *map_, *at_;
    size_t len_, size_;
};

inline site_survey_data decode(const Bytes &ies) {
    site_survey_data rec = new_survey_table()[0];
    const Guarded g(ies);
    parse_ies(rec, g.data(), g.size(), false);
    return rec;
}

}  // namespace survey_test
