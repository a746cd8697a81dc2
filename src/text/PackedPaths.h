// PackedPaths: a list of UTF-8 paths kept end to end in one buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A million paths cost their bytes and one offset each, instead of a heap block apiece. Views
// handed out stay valid until the list is changed.
class PackedPaths {
public:
    void push_back(std::string_view path) {
        text_.append(path.data(), path.size());
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }
    // Keeps the paths for which `keep(i)` is true, in their order, without a second buffer;
    // `keep` is asked by the place before the thinning and must not read the list.
    template <typename Keep>
    void keepIf(Keep keep) {
        std::size_t written = 0;
        std::size_t kept = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            const std::size_t end = ends_[i];
            if (keep(i)) {
                if (written != start) {
                    std::char_traits<char>::move(&text_[written], &text_[start], end - start);
                }
                written += end - start;
                ends_[kept++] = written;
            }
            start = end;
        }
        text_.resize(written);
        ends_.resize(kept);
    }
    void clear() {
        text_.clear();
        ends_.clear();
    }
    // Gives the memory back, as clear does not.
    void release() {
        std::string().swap(text_);
        std::vector<std::size_t>().swap(ends_);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};
