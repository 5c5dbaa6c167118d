// A text that grows at its end, written through a plain pointer: the rule
// file of a large rule set is a few hundred kilobytes made of thousands of
// short pieces, and each piece here costs a capacity check and a copy.
//
// std::string is avoided on purpose: size-optimised builds copy its pieces
// with a byte-string instruction whose start-up costs more than the whole
// copy of a short piece, and its appends re-check capacity per call. Large
// buffers grow with realloc, which moves pages rather than copying them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;
    ~TextBuffer() { free(data_); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }
    const char *at(size_t pos) const { return data_ + pos; }
    void clear() { size_ = 0; }
    // Drops everything after pos (a piece that is taken back).
    void cut(size_t pos) { size_ = pos; }

    // Room for n more bytes at the end; returns where they go. commit(n)
    // then counts those written.
    __attribute__((always_inline)) char *room(size_t n) {
        if (cap_ - size_ < n)
            grow(n);
        return data_ + size_;
    }
    void commit(size_t n) { size_ += n; }

    __attribute__((always_inline)) void append(const char *s, size_t n) {
        copy_short(room(n), s, n);
        size_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void push(char c) {
        *room(1) = c;
        ++size_;
    }

    // Copies n bytes with fixed-size moves (which the compiler keeps as a
    // few register loads and stores): no call, no byte-string instruction.
    __attribute__((always_inline)) static void copy_short(char *dst, const char *src, size_t n) {
        if (n >= 16) {
            for (size_t i = 0; i + 16 <= n; i += 16)
                memcpy(dst + i, src + i, 16);
            memcpy(dst + n - 16, src + n - 16, 16);  // the tail, overlapping
        } else if (n >= 8) {
            memcpy(dst, src, 8);
            memcpy(dst + n - 8, src + n - 8, 8);
        } else if (n >= 4) {
            memcpy(dst, src, 4);
            memcpy(dst + n - 4, src + n - 4, 4);
        } else {
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[i];
        }
    }

private:
    __attribute__((noinline)) void grow(size_t n) {
        size_t cap = cap_ ? cap_ : 16384;
        while (cap - size_ < n)
            cap *= 2;
        void *p = realloc(data_, cap);
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<char *>(p);
        cap_ = cap;
    }

    char *data_ = nullptr;
    size_t size_ = 0, cap_ = 0;
};
