// Thumbnails decoded for showing, kept within a bound of memory, the least recently used let go.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "thumbnails/PngFiles.h"

// About what a window may spend on pictures of a long list: some 7,000 small ones.
constexpr std::size_t kDecodedPicturesLimit = std::size_t(64) << 20;

// `picture` scaled to `side` pixels a side, each pixel the average of those it covers, weighted
// by their opacity so that a transparent background does not darken the model's edge.
RgbaImage scaledPicture(const RgbaImage& picture, int side);

class DecodedPictures {
public:
    explicit DecodedPictures(std::size_t byteLimit = kDecodedPicturesLimit);

    // The picture kept under `key`, which becomes the most recent; null when there is none.
    // The pointer holds until the next keep() or forget().
    const RgbaImage* find(const std::string& key);
    // Keeps `picture` as the most recent, letting the least recent go until all fit the bound;
    // a picture bigger than the bound alone is not kept (null).
    const RgbaImage* keep(const std::string& key, RgbaImage picture);
    void forget(const std::string& key);

    // What the pictures kept cost, their pixels and keys, against the bound.
    std::size_t bytes() const { return bytes_; }
    std::size_t count() const { return pictures_.size(); }
    std::size_t byteLimit() const { return byteLimit_; }

private:
    struct Entry {
        std::string key;
        RgbaImage picture;
    };
    static std::size_t costOf(const Entry& entry);
    void eraseEntry(std::list<Entry>::iterator entry);

    std::size_t byteLimit_;
    std::size_t bytes_ = 0;
    // The most recent first.
    std::list<Entry> pictures_;
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
};
