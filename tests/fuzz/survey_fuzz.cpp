// Random and mutated frames through the site survey's decoders, built with
// ASan and UBSan: an overread, an overflow or undefined arithmetic aborts the
// run. After every frame the record must still be readable: its texts end
// inside their fields.
//
//   survey_fuzz SEED ITERATIONS   a fixed run (the suite's)
//   survey_fuzz SEED 0 SECONDS    runs for that long (bench/survey_fuzz.sh)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "wireless/survey.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return s;
    }
    size_t below(size_t n) { return n ? next() % n : 0; }
};

Bytes el(unsigned id, Bytes body) {
    body.insert(body.begin(), {static_cast<unsigned char>(id), static_cast<unsigned char>(body.size())});
    return body;
}

// Frames of ordinary access points to start mutations from.
std::vector<Bytes> corpus() {
    const Bytes rsn{1, 0, 0, 0x0f, 0xac, 4, 1, 0, 0, 0x0f, 0xac, 4, 2, 0, 0, 0x0f, 0xac, 2, 0, 0x0f, 0xac, 8,
                    0xc0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0x0f, 0xac, 6};
    const Bytes wpa{0, 0x50, 0xf2, 1, 1, 0, 0, 0x50, 0xf2, 2, 1, 0, 0, 0x50, 0xf2, 2, 1, 0, 0, 0x50, 0xf2, 2};
    Bytes ht(26, 0xff), htop(22, 5), vht(12, 0x64), vhtop{1, 42, 0, 0, 0}, he(30, 0), n133(32, 'a');
    he[0] = 35;
    Bytes bcm{0, 0x10, 0x18, 2, 0, 0, 5, 0, 0x80}, mt(40, 'm');
    mt[0] = 0, mt[1] = 0x0c, mt[2] = 0x42, mt[10] = 4, mt[19] = 15;
    std::vector<Bytes> frames = {el(0, {'a', 'p'}), el(48, rsn), el(221, wpa), el(45, ht), el(61, htop),
                                 el(191, vht),     el(192, vhtop), el(255, he), el(133, n133), el(221, bcm),
                                 el(221, mt),      el(221, {0x50, 0x6f, 0x9a, 28}), el(114, {'m'}), el(5, {0, 1, 0, 0})};
    Bytes all;
    for (const Bytes &f : frames) all.insert(all.end(), f.begin(), f.end());
    frames.push_back(all);
    return frames;
}

void mutate(Rng &r, Bytes &b, const std::vector<Bytes> &pool) {
    for (size_t n = 1 + r.below(8); n; n--) {
        switch (r.below(6)) {
        case 0:
            if (!b.empty()) b[r.below(b.size())] = static_cast<unsigned char>(r.next());
            break;
        case 1:  // a length or count byte to an edge value
            if (!b.empty()) b[r.below(b.size())] = static_cast<unsigned char>((const unsigned char[]){0, 1, 2, 3, 4, 0x7f, 0x80, 0xfe, 0xff}[r.below(9)]);
            break;
        case 2:
            b.resize(r.below(b.size() + 1));
            break;
        case 3: {
            const Bytes &o = pool[r.below(pool.size())];
            b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)), o.begin(), o.end());
            break;
        }
        case 4:
            for (size_t k = r.below(64); k; k--) b.push_back(static_cast<unsigned char>(r.next()));
            break;
        default:
            if (b.size() > 1) b.erase(b.begin() + static_cast<long>(r.below(b.size())));
        }
    }
    if (b.size() > 4096) b.resize(4096);
}

bool ends_inside(const char *field, size_t size) { return memchr(field, '\0', size) != nullptr; }

void check(const site_survey_data &rec) {
    if (!ends_inside(rec.SSID, sizeof rec.SSID) || !ends_inside(rec.BSSID, sizeof rec.BSSID) ||
        !ends_inside(rec.ENCINFO, sizeof rec.ENCINFO) || !ends_inside(rec.radioname, sizeof rec.radioname)) {
        fprintf(stderr, "survey_fuzz: a text runs past its field\n");
        abort();
    }
}

// The frame in a heap block of exactly its size, so the sanitizer sees any
// read past it.
void run_frame(const Bytes &frame) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[frame.size() ? frame.size() : 1]);
    if (!frame.empty()) memcpy(exact.get(), frame.data(), frame.size());
    std::vector<site_survey_data> table = new_survey_table();
    parse_ies(table[0], exact.get(), frame.size(), false);
    check(table[0]);
    survey_read_legacy_table(exact.get(), frame.size(), table);
    for (const site_survey_data &rec : table) check(rec);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: survey_fuzz SEED ITERATIONS [SECONDS]\n");
        return 2;
    }
    Rng r{strtoull(argv[1], nullptr, 0) | 1};
    const unsigned long iterations = strtoul(argv[2], nullptr, 0);
    const double seconds = argc > 3 ? atof(argv[3]) : 0;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Bytes> pool = corpus();
    unsigned long done = 0;
    for (; iterations ? done < iterations
                      : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds;
         done++) {
        Bytes frame;
        if (r.below(8) == 0) {
            for (size_t k = r.below(512); k; k--) frame.push_back(static_cast<unsigned char>(r.next()));
        } else {
            frame = pool[r.below(pool.size())];
            mutate(r, frame, pool);
        }
        run_frame(frame);
    }
    printf("survey_fuzz: %lu frames, no fault\n", done);
    return 0;
}
