// The shown text of a font use: its byte values, and for fonts whose codes a
// CMap cuts from the bytes, the bytes in order as shared pieces, cut into
// codes piece by piece as the decoder would cut the bytes written out.
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "content/shown_text.hpp"

#include "content/content_support.hpp"
#include "fonts/cmap_parser.hpp"
#include "platform/checked_arithmetic.hpp"

namespace vornel::content_support {

namespace {

std::uint32_t big_endian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// Cuts bytes into codes from left to right as a CMap decoder does: at each
// place the shortest code-space length that covers the bytes there. Bytes
// arrive piece by piece; what a piece leaves undecided (fewer than four
// bytes, of which no prefix is covered yet) is carried into the next piece.
// Each piece is cut once for each undecided remainder it meets, however
// often it is shown.
class Splitter {
public:
    explicit Splitter(const CmapDecoder& decoder)
        : decoder_(decoder), identity_(decoder.kind() == CmapDecoder::Kind::Identity) {}

    // Cuts the text; false when a code lies outside every code space. The
    // bytes left at the end are in `tail`.
    bool split(const ShownText& text) {
        if (!text.ordered()) {
            auto piece = ShownPiece::run(std::string(text.distinct_bytes()));
            return fold({ShownPart{piece, 1}});
        }
        return fold(text.parts());
    }

    const std::set<std::string>& codes() const { return codes_; }
    const std::string& tail() const { return tail_; }

private:
    // Bytes not decided yet, or none after a code outside every code space.
    using State = std::optional<std::string>;

    State cut(const std::string& pending, std::string_view bytes) {
        std::string data = pending;
        data.append(bytes);
        std::size_t at = 0;
        const std::size_t step = identity_ ? 2 : 0;
        while (at < data.size()) {
            const std::size_t rest = data.size() - at;
            std::size_t length = 0;
            if (step != 0) {
                length = rest >= 2 ? 2 : 0;
                if (length == 0) return data.substr(at);
            } else {
                for (std::size_t l = 1; l <= 4 && l <= rest; ++l) {
                    if (decoder_.in_code_space(static_cast<std::uint8_t>(l),
                                               big_endian(std::string_view(data).substr(at, l)))) {
                        length = l;
                        break;
                    }
                }
                if (length == 0) {
                    if (rest >= 4) return std::nullopt;
                    return data.substr(at);
                }
            }
            codes_.insert(data.substr(at, length));
            at += length;
        }
        return std::string();
    }

    // Runs the parts from the empty state; explicit stack, each (piece,
    // state) worked out once.
    bool fold(const std::vector<ShownPart>& top) {
        struct Open {
            const std::vector<ShownPart>* parts;
            const ShownPiece* piece;  // null for the top
            std::string entry;
            std::size_t part = 0;
            std::uint64_t done = 0;
            std::string state;
            // States before each repetition of the current part.
            std::vector<std::string> history;
        };
        std::vector<Open> stack;
        stack.push_back({&top, nullptr, std::string(), 0, 0, std::string(), {}});
        // The result of the child frame just closed.
        std::optional<State> returned;
        while (!stack.empty()) {
            Open& open = stack.back();
            if (returned) {
                State result = std::move(*returned);
                returned.reset();
                if (!result) return false;
                open.state = std::move(*result);
                ++open.done;
            }
            if (open.part == open.parts->size()) {
                State result = open.state;
                if (open.piece != nullptr) memo_[{open.piece, open.entry}] = result;
                if (stack.size() == 1) {
                    tail_ = open.state;
                    return true;
                }
                stack.pop_back();
                returned = std::move(result);
                continue;
            }
            const ShownPart& part = (*open.parts)[open.part];
            if (open.done >= part.count) {
                ++open.part;
                open.done = 0;
                open.history.clear();
                continue;
            }
            // A state met before in this part repeats with a period.
            auto seen = std::find(open.history.begin(), open.history.end(), open.state);
            if (seen != open.history.end()) {
                const std::uint64_t first = static_cast<std::uint64_t>(seen - open.history.begin());
                const std::uint64_t period = open.done - first;
                open.state = open.history[first + (part.count - first) % period];
                open.done = part.count;
                continue;
            }
            open.history.push_back(open.state);
            const ShownPiece* piece = part.piece.get();
            if (auto known = memo_.find({piece, open.state}); known != memo_.end()) {
                if (!known->second) return false;
                open.state = *known->second;
                ++open.done;
                continue;
            }
            if (piece->parts.empty()) {
                State result = cut(open.state, piece->bytes);
                memo_[{piece, open.state}] = result;
                if (!result) return false;
                open.state = std::move(*result);
                ++open.done;
                continue;
            }
            std::string entry = open.state;
            stack.push_back({&piece->parts, piece, entry, 0, 0, entry, {}});
        }
        return true;
    }

    const CmapDecoder& decoder_;
    bool identity_ = false;
    std::set<std::string> codes_;
    std::map<std::pair<const ShownPiece*, std::string>, State> memo_;
    std::string tail_;
};

}  // namespace

ShownPiece::~ShownPiece() {
    // Pieces held only by this one are taken over before it goes.
    std::vector<ShownPiecePtr> pending;
    for (ShownPart& part : parts) pending.push_back(std::move(part.piece));
    while (!pending.empty()) {
        ShownPiecePtr next = std::move(pending.back());
        pending.pop_back();
        if (next && next.use_count() == 1) {
            for (ShownPart& part : const_cast<ShownPiece&>(*next).parts) pending.push_back(std::move(part.piece));
        }
    }
}

ShownPiecePtr ShownPiece::run(std::string bytes) {
    auto piece = std::make_shared<ShownPiece>();
    piece->length = bytes.size();
    piece->bytes = std::move(bytes);
    return piece;
}

ShownPiecePtr ShownPiece::sequence(std::vector<ShownPart> parts) {
    if (parts.size() == 1 && parts[0].count == 1) return std::move(parts[0].piece);
    auto piece = std::make_shared<ShownPiece>();
    for (const ShownPart& part : parts)
        piece->length = saturating_add(piece->length, saturating_multiply(part.piece->length, part.count));
    piece->parts = std::move(parts);
    return piece;
}

ShownText::ShownText(std::string_view bytes) { *this = bytes; }

ShownText& ShownText::operator=(std::string_view bytes) {
    *this = ShownText();
    ordered_ = true;
    if (!bytes.empty()) {
        add_distinct(bytes);
        append({ShownPiece::run(std::string(bytes)), 1});
    }
    return *this;
}

void ShownText::add_distinct(std::string_view bytes) {
    if (distinct_.size() == 256) return;
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (seen_[value]) continue;
        seen_[value] = true;
        distinct_.push_back(byte);
    }
}

void ShownText::append(ShownPart part) {
    if (!part.piece || part.count == 0 || part.piece->length == 0) return;
    if (!parts_.empty() && parts_.back().piece == part.piece) {
        parts_.back().count = saturating_add(parts_.back().count, part.count);
        return;
    }
    parts_.push_back(std::move(part));
}

std::string ShownText::written_out() const {
    if (!ordered_) return distinct_;
    std::string out;
    struct Open {
        const std::vector<ShownPart>* parts;
        std::size_t part;
        std::uint64_t done;
    };
    std::vector<Open> stack{{&parts_, 0, 0}};
    while (!stack.empty()) {
        Open& open = stack.back();
        if (open.part == open.parts->size()) {
            stack.pop_back();
            continue;
        }
        const ShownPart& part = (*open.parts)[open.part];
        if (open.done == part.count) {
            ++open.part;
            open.done = 0;
            continue;
        }
        ++open.done;
        if (part.piece->parts.empty()) {
            out += part.piece->bytes;
        } else {
            stack.push_back({&part.piece->parts, 0, 0});
        }
    }
    return out;
}

ShownText ShownText::joined(const ShownText& first, const ShownText& second) {
    if (second.empty()) return first;
    if (first.empty()) return second;
    ShownText out = first;
    out.add_distinct(second.distinct_);
    if (!first.ordered_ || !second.ordered_) {
        // Without the order of both, only the byte values are known.
        out.ordered_ = false;
        out.parts_.clear();
        return out;
    }
    for (const ShownPart& part : second.parts_) out.append(part);
    return out;
}

std::optional<std::vector<std::string>> ShownText::codes(const CmapDecoder& decoder) const {
    switch (decoder.kind()) {
        case CmapDecoder::Kind::Unusable: return std::nullopt;
        case CmapDecoder::Kind::Identity: {
            Splitter splitter(decoder);
            splitter.split(*this);
            // Fewer than two bytes in all give no code; a last odd byte is
            // no code.
            if (splitter.codes().empty()) return std::nullopt;
            return std::vector<std::string>(splitter.codes().begin(), splitter.codes().end());
        }
        case CmapDecoder::Kind::Parsed: {
            Splitter splitter(decoder);
            if (!splitter.split(*this) || !splitter.tail().empty()) return std::nullopt;
            return std::vector<std::string>(splitter.codes().begin(), splitter.codes().end());
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> ShownText::cids(const CmapDecoder& decoder) const {
    if (decoder.kind() == CmapDecoder::Kind::Unusable) return std::nullopt;
    Splitter splitter(decoder);
    if (!splitter.split(*this)) return std::nullopt;
    std::set<std::uint16_t> cids;
    if (decoder.kind() == CmapDecoder::Kind::Identity) {
        for (const std::string& code : splitter.codes()) cids.insert(static_cast<std::uint16_t>(big_endian(code)));
        // A last odd byte is a code of its own.
        if (!splitter.tail().empty()) cids.insert(static_cast<std::uint16_t>(big_endian(splitter.tail())));
    } else {
        if (!splitter.tail().empty()) return std::nullopt;
        for (const std::string& code : splitter.codes()) {
            auto cid = decoder.decode(code);
            if (!cid || cid->size() != 1) return std::nullopt;
            cids.insert(cid->front());
        }
    }
    return std::vector<std::uint16_t>(cids.begin(), cids.end());
}

bool operator==(const ShownText& a, const ShownText& b) {
    if (a.distinct_ != b.distinct_ || a.ordered_ != b.ordered_) return false;
    return !a.ordered_ || a.written_out() == b.written_out();
}

}  // namespace vornel::content_support

namespace vornel::font_embedding {

std::string shown_text_bytes(std::span<const pdf::Object> operands) {
    std::string bytes;
    // Arrays are walked with an explicit stack of (array, next element).
    std::vector<std::pair<std::span<const pdf::Object>, std::size_t>> pending{{operands, 0}};
    while (!pending.empty()) {
        auto& [items, next] = pending.back();
        if (next == items.size()) {
            pending.pop_back();
            continue;
        }
        const pdf::Object& item = items[next++];
        if (auto string = item.as_string()) {
            bytes += string->bytes;
        } else if (const pdf::Array* array = item.as_array()) {
            pending.emplace_back(std::span<const pdf::Object>(*array), 0);
        }
    }
    return bytes;
}

}  // namespace vornel::font_embedding
