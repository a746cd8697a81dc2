// A least-recently-used shelf of pictures, and the box filter that makes the small ones.
#include "thumbnails/DecodedPictures.h"

#include <algorithm>
#include <utility>

namespace {

// A list node and a map node each: what a kept picture costs beyond its pixels and key.
constexpr std::size_t kEntryOverhead = 96;

}  // namespace

// Rows and columns are mapped separately, so a picture that is not square is stretched to a
// square. A side or size of zero or less, or too few pixels, gives an empty picture.
RgbaImage scaledPicture(const RgbaImage& picture, int side) {
    RgbaImage scaled;
    if (side <= 0 || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < std::size_t(4) * picture.width * picture.height) {
        return scaled;
    }
    scaled.width = side;
    scaled.height = side;
    scaled.pixels.assign(std::size_t(4) * side * side, 0);
    for (int row = 0; row < side; ++row) {
        const int top = row * picture.height / side;
        // At least one source row is covered, even when enlarging. From 5 rows to 2, the blocks
        // are rows 0-1 and 2-4; from 2 rows to 3, they are row 0, row 0 again and row 1.
        const int bottom = std::max(top + 1, (row + 1) * picture.height / side);
        for (int column = 0; column < side; ++column) {
            const int left = column * picture.width / side;
            const int right = std::max(left + 1, (column + 1) * picture.width / side);
            unsigned long sums[4] = {0, 0, 0, 0};
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* sample =
                    &picture.pixels[(static_cast<std::size_t>(y) * picture.width + left) * 4];
                for (int x = left; x < right; ++x, sample += 4) {
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += static_cast<unsigned long>(sample[c]) * sample[3];
                    }
                    sums[3] += sample[3];
                }
            }
            const unsigned long samples = static_cast<unsigned long>(bottom - top) * (right - left);
            std::uint8_t* pixel =
                &scaled.pixels[(static_cast<std::size_t>(row) * side + column) * 4];
            // One opaque red pixel beside one clear pixel gives 65025 / 255 = 255 for red and 255
            // / 2 = 127 for alpha. A wholly clear block would divide by zero, hence the test.
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>(sums[3] > 0 ? sums[c] / sums[3] : 0);
            }
            pixel[3] = static_cast<std::uint8_t>(sums[3] / samples);
        }
    }
    return scaled;
}

DecodedPictures::DecodedPictures(std::size_t byteLimit) : byteLimit_(byteLimit) {}

std::size_t DecodedPictures::costOf(const Entry& entry) {
    return entry.picture.pixels.size() + entry.key.size() + kEntryOverhead;
}

const RgbaImage* DecodedPictures::find(const std::string& key) {
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) {
        return nullptr;
    }
    // Splicing relinks the node without copying it, so the iterator in the map stays valid.
    pictures_.splice(pictures_.begin(), pictures_, found->second);
    return &found->second->picture;
}

const RgbaImage* DecodedPictures::keep(const std::string& key, RgbaImage picture) {
    // The old picture goes first, so its cost is not counted twice; it is gone even if the new one
    // proves too big.
    forget(key);
    Entry entry{key, std::move(picture)};
    const std::size_t cost = costOf(entry);
    if (cost > byteLimit_) {
        return nullptr;
    }
    // With a bound of 1000, 900 in use and a cost of 300, entries go from the back until at most
    // 700 remain. The check above ensures that an emptied list has room.
    while (bytes_ + cost > byteLimit_ && !pictures_.empty()) {
        eraseEntry(std::prev(pictures_.end()));
    }
    pictures_.push_front(std::move(entry));
    byKey_[key] = pictures_.begin();
    bytes_ += cost;
    return &pictures_.front().picture;
}

void DecodedPictures::forget(const std::string& key) {
    const auto found = byKey_.find(key);
    if (found != byKey_.end()) {
        eraseEntry(found->second);
    }
}

void DecodedPictures::eraseEntry(std::list<Entry>::iterator entry) {
    // The cost and the key are read from the node, so the node itself goes last.
    bytes_ -= costOf(*entry);
    byKey_.erase(entry->key);
    pictures_.erase(entry);
}
