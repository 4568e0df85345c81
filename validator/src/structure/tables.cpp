/*
 * Reads the rows and cells of a tagged PDF table from its structure tree, lays the cells out on a
 * grid by their row and column spans, and reports tables whose shape or header links break the
 * table rules. table_rows gathers TR kids, directly or inside THead, TBody and TFoot.
 * table_cell_data reads each TH or TD cell's Table attributes once, caching them and the /Headers
 * arrays in the shared TableLoadState. table_grid_spans places cells under any layout to measure
 * row widths and column heights, while table_grid yields a placement only for a complete
 * rectangle; table_header_failures builds on table_grid and the two header scans of
 * table_has_connected_header. Attribute and header work is charged to one budget in
 * TableLoadState, kid reads to a per-table allowance, and the text of findings to FindingBytes.
 */
#include "structure/tables.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <queue>
#include <span>
#include <tuple>
#include <unordered_set>

#include "document/object_resolution.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/pdf/document.hpp"
#include "platform/unicode/utf8.hpp"
#include "structure/structure_tree.hpp"

namespace vornel::document_features {

namespace {

// Past every column a table can reach: at most 2^64 cells of 2^63 columns.
constexpr TablePosition kEndless = TablePosition{1} << 126;

// Reports running past a work budget as an object count one above the limit; the saturating add
// keeps that count from wrapping when the limit is already the largest value.
PdfError occurrences_exceeded(const SafetyLimits& limits) {
    return PdfError::object_count_exceeded(saturating_add(limits.max_object_count, 1), limits.max_object_count);
}

// Spends one unit of the load's table work.
bool spend(TableLoadState& state, const SafetyLimits& limits, std::uint64_t units = 1) {
    // Sixteen units per allowed object, saturating rather than wrapping on a huge limit.
    const std::uint64_t budget = saturating_multiply(limits.max_object_count, 16);
    // Compares against what is left instead of adding first, so work + units never overflows, and
    // what is left is zero once work reaches the budget. Example: budget 160, work 150, units 11
    // leaves 10, so the call fails and work stays 150.
    if (units > budget - std::min(budget, state.work)) return false;
    state.work += units;
    return true;
}

// False for an absent role, whatever the list.
bool is_one_of(std::optional<std::string_view> role, std::initializer_list<std::string_view> types) {
    return role && std::find(types.begin(), types.end(), *role) != types.end();
}

// Free column intervals [start, end) kept in a treap ordered by start, each
// subtree knowing its longest interval, so that the first interval of a given
// length is found in one descent. Nodes live in a vector and every operation
// is a loop; priorities come from a fixed generator.
class FreeRuns {
public:
    // Starts with one interval over every reachable column, so the descent in take_first_fit finds
    // a fit for any span that keeps within kEndless. insert keeps intervals disjoint and never
    // touching, and by_start_ holds exactly the starts of the tree's nodes.
    FreeRuns() { insert(0, kEndless); }

    // Adds [start, end), merged with free neighbours.
    void insert(TablePosition start, TablePosition end) {
        // The caller must pass columns not already free. Example: with [0,2) and [5,9) free,
        // inserting [2,5) absorbs [5,9) here and [0,2) below, leaving the single node [0,9).
        auto next = by_start_.lower_bound(start);
        if (next != by_start_.end() && next->first == end) {
            end = nodes_[next->second].end;
            erase_node(next->second);
            next = by_start_.erase(next);
        }
        if (next != by_start_.begin()) {
            auto previous = std::prev(next);
            if (nodes_[previous->second].end == start) {
                start = previous->first;
                erase_node(previous->second);
                by_start_.erase(previous);
            }
        }
        by_start_.emplace(start, insert_node(start, end));
    }

    // Takes the first `length` columns of the first interval that long and
    // gives its start.
    TablePosition take_first_fit(TablePosition length) {
        // Descends toward the leftmost fitting interval: a left subtree whose longest interval
        // fits holds an earlier fit, so it wins over this node, and the right subtree is tried
        // only when neither fits. Example: with [0,1) and [3,10) free, length 2 returns 3 and
        // leaves [5,10).
        int x = root_;
        while (true) {
            const Node& node = nodes_[x];
            if (node.left >= 0 && nodes_[node.left].longest >= length) {
                x = node.left;
            } else if (node.end - node.start >= length) {
                break;
            } else {
                x = node.right;
            }
        }
        const TablePosition start = nodes_[x].start;
        const TablePosition end = nodes_[x].end;
        erase_node(x);
        by_start_.erase(start);
        // An exact fit leaves no remainder; otherwise the tail goes back as a new node, since its
        // start key changed.
        if (start + length < end) by_start_.emplace(start + length, insert_node(start + length, end));
        return start;
    }

private:
    // A treap node: a binary search tree by start and a heap by priority, each parent's priority
    // at least its children's.
    struct Node {
        TablePosition start = 0;
        TablePosition end = 0;
        // The longest interval length anywhere in this node's subtree, kept by recompute.
        TablePosition longest = 0;
        std::uint64_t priority = 0;
        int left = -1;
        int right = -1;
        // -1 marks the root, as -1 in left or right marks no child.
        int parent = -1;
    };

    // Reads the children's longest, so children must be up to date first.
    void recompute(int x) {
        Node& node = nodes_[x];
        node.longest = node.end - node.start;
        if (node.left >= 0) node.longest = std::max(node.longest, nodes_[node.left].longest);
        if (node.right >= 0) node.longest = std::max(node.longest, nodes_[node.right].longest);
    }

    // Refreshes x and each ancestor up to the root after a change below them.
    void recompute_upward(int x) {
        for (; x >= 0; x = nodes_[x].parent) recompute(x);
    }

    // Puts x in its parent's place.
    void rotate_up(int x) {
        // x's inner child moves over to p, which keeps the start order; only p and x need their
        // longest refreshed, p first since it is now x's child.
        const int p = nodes_[x].parent;
        const int g = nodes_[p].parent;
        if (nodes_[p].left == x) {
            nodes_[p].left = nodes_[x].right;
            if (nodes_[x].right >= 0) nodes_[nodes_[x].right].parent = p;
            nodes_[x].right = p;
        } else {
            nodes_[p].right = nodes_[x].left;
            if (nodes_[x].left >= 0) nodes_[nodes_[x].left].parent = p;
            nodes_[x].left = p;
        }
        nodes_[p].parent = x;
        nodes_[x].parent = g;
        if (g < 0) {
            root_ = x;
        } else if (nodes_[g].left == p) {
            nodes_[g].left = x;
        } else {
            nodes_[g].right = x;
        }
        recompute(p);
        recompute(x);
    }

    // Slots freed by erase_node are reused before the vector grows.
    int insert_node(TablePosition start, TablePosition end) {
        int x;
        if (!spare_.empty()) {
            x = spare_.back();
            spare_.pop_back();
        } else {
            x = static_cast<int>(nodes_.size());
            nodes_.emplace_back();
        }
        // An xorshift step from a fixed nonzero seed, so the tree takes the same shape on every
        // run for the same inserts; a zero state would stay zero.
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 7;
        seed_ ^= seed_ << 17;
        nodes_[x] = Node{start, end, end - start, seed_, -1, -1, -1};
        if (root_ < 0) {
            root_ = x;
            return x;
        }
        int at = root_;
        while (true) {
            // The reference points into nodes_, which already grew above, so writing through it
            // links x in place. Equal starts go right.
            int& child = start < nodes_[at].start ? nodes_[at].left : nodes_[at].right;
            if (child < 0) {
                child = x;
                nodes_[x].parent = at;
                break;
            }
            at = child;
        }
        // Lifts x while its priority beats its parent's, restoring heap order.
        while (nodes_[x].parent >= 0 && nodes_[x].priority > nodes_[nodes_[x].parent].priority)
            rotate_up(x);
        // Rotations refresh only the two nodes they turn and the descent refreshed none, so every
        // ancestor of x is brought up to date here.
        recompute_upward(x);
        return x;
    }

    void erase_node(int x) {
        // Rotates the child of higher priority above x until x is a leaf, keeping heap order; each
        // rotation moves x one level down.
        while (nodes_[x].left >= 0 || nodes_[x].right >= 0) {
            const Node& node = nodes_[x];
            int child = node.left;
            if (child < 0 || (node.right >= 0 && nodes_[node.right].priority > nodes_[child].priority))
                child = node.right;
            rotate_up(child);
        }
        // Unlinks the leaf and refreshes its former ancestors; removing the by_start_ entry is the
        // caller's part.
        const int p = nodes_[x].parent;
        if (p < 0) {
            root_ = -1;
        } else {
            (nodes_[p].left == x ? nodes_[p].left : nodes_[p].right) = -1;
            recompute_upward(p);
        }
        spare_.push_back(x);
    }

    // Every node ever made, freed ones included; indices never move, so links are plain ints.
    std::vector<Node> nodes_;
    // Indices of freed nodes, taken back by insert_node.
    std::vector<int> spare_;
    // Start of each free interval to its node, for the neighbour lookups in insert and removal by
    // start in take_first_fit.
    std::map<TablePosition, int> by_start_;
    // -1 when the tree is empty.
    int root_ = -1;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ULL;
};

// Columns occupied until a row: (first free row, start, end), soonest first.
using Release = std::tuple<TablePosition, TablePosition, TablePosition>;
using ReleaseQueue = std::priority_queue<Release, std::vector<Release>, std::greater<>>;

// Runs of columns with one value each: start to (end, value).
using ColumnRuns = std::map<TablePosition, std::pair<TablePosition, TablePosition>>;

// Cuts the run holding `at` strictly inside into two runs with the same value; a point on a
// boundary or in no run changes nothing. Example: [2,8) with value 5 split at 4 becomes [2,4) and
// [4,8), both 5.
void split_runs(ColumnRuns& runs, TablePosition at) {
    auto it = runs.upper_bound(at);
    if (it == runs.begin()) return;
    --it;
    if (it->first < at && at < it->second.first) {
        const auto [end, value] = it->second;
        it->second.first = at;
        runs.emplace(at, std::make_pair(end, value));
    }
}

// After the two splits every run starting in [start, end) lies wholly inside it, so erasing them
// leaves no overlap, and gaps in the range become covered too. Example: [0,4) with 3, assigning
// [2,6) the value 7 gives [0,2) with 3 and [2,6) with 7.
void assign_runs(ColumnRuns& runs, TablePosition start, TablePosition end, TablePosition value) {
    split_runs(runs, start);
    split_runs(runs, end);
    runs.erase(runs.lower_bound(start), runs.lower_bound(end));
    runs.emplace(start, std::make_pair(end, value));
}

// A lazy segment tree over runs of grid lines, each in one of four states of
// a scan toward the header cells: whether the last slot met was a TH, and
// whether the run of TH slots met first has a scope that reaches the cell.
// Updates map states to states; a query asks whether a range holds a state
// whose scope reaches.
class ScanTree {
public:
    using Map = std::array<std::uint8_t, 4>;
    // States 1 and 3 are those whose scope reaches, as reaches tests; state 0 is where every line
    // starts. Example on one line: a non-reaching TH takes 0 to 2, a reaching TH in the same run
    // takes 2 to 3, and a following TD takes 3 to 1, which still reaches.
    static constexpr Map kIdentity{0, 1, 2, 3};
    static constexpr Map kOther{0, 1, 0, 1};        // a slot that is not TH
    static constexpr Map kReachingHeader{3, 3, 3, 3};
    static constexpr Map kHeader{2, 2, 2, 3};       // a TH whose scope does not reach

    // The leaf count rounds up to a power of two; leaves past `leaves` keep mask 0, the empty set
    // of states, so they never reach. Example: 5 leaves give log_ 3 and size_ 8, with leaves 8 to
    // 12 real.
    explicit ScanTree(std::size_t leaves) {
        while ((std::size_t{1} << log_) < leaves) ++log_;
        size_ = std::size_t{1} << log_;
        masks_.assign(2 * size_, 0);
        lazy_.assign(size_, kIdentity);
        // Each real leaf starts in state 0 alone, bit 0 of its mask.
        for (std::size_t i = 0; i < leaves; ++i) masks_[size_ + i] = 1;
        for (std::size_t i = size_ - 1; i >= 1; --i) masks_[i] = masks_[2 * i] | masks_[2 * i + 1];
    }

    // Asks about leaves [l, r). Pending maps on the paths above both ends go down first, top to
    // bottom, so every node read below carries all maps applied over it; the loop then gathers the
    // union of their states.
    bool reaches(std::size_t l, std::size_t r) {
        l += size_;
        r += size_;
        for (std::size_t i = log_; i >= 1; --i) {
            if (((l >> i) << i) != l) push(l >> i);
            if (((r >> i) << i) != r) push((r - 1) >> i);
        }
        std::uint8_t mask = 0;
        while (l < r) {
            if (l & 1) mask |= masks_[l++];
            if (r & 1) mask |= masks_[--r];
            l >>= 1;
            r >>= 1;
        }
        // Bits 1 and 3 stand for the states whose scope reaches.
        return (mask & 0b1010) != 0;
    }

    // After the same pushes as reaches, the map goes onto the covering nodes, then the boundary
    // ancestors are recomputed bottom up; pull is valid there because the pushes left their
    // pending maps at the identity.
    void apply(std::size_t l, std::size_t r, const Map& map) {
        l += size_;
        r += size_;
        for (std::size_t i = log_; i >= 1; --i) {
            if (((l >> i) << i) != l) push(l >> i);
            if (((r >> i) << i) != r) push((r - 1) >> i);
        }
        {
            std::size_t a = l;
            std::size_t b = r;
            while (a < b) {
                if (a & 1) apply_at(a++, map);
                if (b & 1) apply_at(--b, map);
                a >>= 1;
                b >>= 1;
            }
        }
        for (std::size_t i = 1; i <= log_; ++i) {
            if (((l >> i) << i) != l) pull(l >> i);
            if (((r >> i) << i) != r) pull((r - 1) >> i);
        }
    }

private:
    // The set of states reached from `mask` under `map`. Example: kOther on states 2 and 3
    // (0b1100) gives states 0 and 1 (0b0011).
    static std::uint8_t mapped(const Map& map, std::uint8_t mask) {
        std::uint8_t out = 0;
        for (std::uint8_t s = 0; s < 4; ++s)
            if (mask & (1u << s)) out |= static_cast<std::uint8_t>(1u << map[s]);
        return out;
    }
    // The node's own set changes now; an internal node also folds map after its pending map, so a
    // later push applies both in order.
    void apply_at(std::size_t k, const Map& map) {
        masks_[k] = mapped(map, masks_[k]);
        if (k < size_) {
            Map& lazy = lazy_[k];
            // Each entry, the state after the earlier maps, becomes map applied to it: the old map
            // followed by this one.
            for (auto& s : lazy) s = map[s];
        }
    }
    // Must happen before any read or update below k, or the children would miss k's pending map.
    void push(std::size_t k) {
        apply_at(2 * k, lazy_[k]);
        apply_at(2 * k + 1, lazy_[k]);
        lazy_[k] = kIdentity;
    }
    // Valid only when k's own pending map is the identity.
    void pull(std::size_t k) { masks_[k] = masks_[2 * k] | masks_[2 * k + 1]; }

    // Tree height: size_ is 2 to the log_.
    std::size_t log_ = 0;
    std::size_t size_ = 1;
    // Per node, bit s is set when some leaf below is in state s after every map applied to that
    // node.
    std::vector<std::uint8_t> masks_;
    // Per internal node, the map still owed to its children.
    std::vector<Map> lazy_;
};

// One direction of the connected-header scans: cells in `order` (each cell
// before those after it along the scan), each covering [low, high) of the
// lines scanned.
void scan_headers(const std::vector<TableGridCell>& grid, const std::vector<std::size_t>& order,
                  bool along_columns, std::vector<bool>& connected) {
    // The distinct low and high ends of all cells along the scanned axis; leaf i of the tree is
    // the span [edges[i], edges[i+1]), so a cell covering [low, high) covers leaves index(low) to
    // index(high).
    std::vector<TablePosition> edges;
    edges.reserve(2 * grid.size());
    auto range = [&](const TableGridCell& cell) {
        const TablePosition low = along_columns ? cell.column : cell.row;
        return std::make_pair(low, low + (along_columns ? cell.column_span : cell.row_span));
    };
    for (const TableGridCell& cell : grid) {
        auto [low, high] = range(cell);
        edges.push_back(low);
        edges.push_back(high);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Fewer than two distinct ends leave no span to scan, as with an empty grid.
    if (edges.size() < 2) return;
    ScanTree tree(edges.size() - 1);
    auto index = [&](TablePosition at) {
        return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), at) - edges.begin());
    };
    const std::string_view reaching = along_columns ? "Column" : "Row";
    for (std::size_t k : order) {
        const TableGridCell& cell = grid[k];
        auto [low, high] = range(cell);
        const std::size_t l = index(low);
        const std::size_t r = index(high);
        // A header only changes the state of its lines; one whose Scope is `reaching` or Both
        // makes the current header run reach.
        if (cell.role == "TH") {
            const bool reaches = cell.data->scope == reaching || cell.data->scope == "Both";
            tree.apply(l, r, reaches ? ScanTree::kReachingHeader : ScanTree::kHeader);
        } else {
            // Queried before its own slot is marked, so a TD is connected when some line it covers
            // has a reaching run as the nearest TH run before it along the scan; other TDs in
            // between do not break that.
            if (tree.reaches(l, r)) connected[k] = true;
            tree.apply(l, r, ScanTree::kOther);
        }
    }
}

// The id of a string object of the document.
TableId table_id(const pdf::Object& string, TableLoadState& state) {
    // Ids are later matched by the number state.id_numbers gives the string; the bytes are kept
    // for quoting.
    return TableId{string.as_string()->bytes, state.id_numbers.number(string)};
}

// The ids of a /Headers value of a Table attribute object, read once per
// array; every element counts against the work of each reading cell.
Status read_header_ids(const pdf::Document& document, const pdf::Object& value,
                       const SafetyLimits& limits, TableLoadState& state,
                       TableCellData& data) {
    // An absent or non-array value adds no ids and is not an error.
    auto headers = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
    if (!headers) return unexpected(std::move(headers).error());
    const pdf::Array* array = *headers != nullptr ? (*headers)->as_array() : nullptr;
    if (array == nullptr) return std::monostate{};
    auto capped = capped_items(*headers, limits);
    if (!capped) return unexpected(std::move(capped).error());
    const std::span<const pdf::Object> items = *capped;
    // Charged on every reading, cached or not, before try_get.
    if (!spend(state, limits, items.size())) return unexpected(occurrences_exceeded(limits));
    // Reads each array once per load, keyed by its address; null and non-string elements are
    // skipped.
    auto ids = state.header_arrays.try_get(array, [&]() -> Expected<std::vector<TableId>, PdfError> {
        std::vector<TableId> read;
        for (const pdf::Object& item : items) {
            auto resolved = object_resolution::resolve_optional(document, item, limits.max_reference_depth);
            if (!resolved) return unexpected(std::move(resolved).error());
            if (*resolved == nullptr) continue;
            if ((*resolved)->as_string()) read.push_back(table_id(**resolved, state));
        }
        return read;
    });
    if (!ids) return unexpected(std::move(ids).error());
    // Keeps a pointer into the cache, shared by every cell reading the same array; a list with no
    // string ids is not kept, so an empty header_ids means no usable /Headers.
    if (!(*ids)->empty()) data.header_ids.push_back(*ids);
    return std::monostate{};
}

// Appends the undefined ids to `quoted` as a list, each decoded as UTF-8
// (an ill-formed sequence as one U+FFFD), `limit` characters at most;
// whether some were left out. Only what is appended is decoded, so that the
// cost stays within the limit whatever the ids' length.
bool quote_ids(const std::vector<const TableId*>& ids, std::size_t limit, std::string& quoted) {
    // Counts characters, not bytes; the limit is checked before each character, so a cut is
    // reported only when more bytes remain.
    std::size_t characters = 0;
    auto take = [&](std::string_view bytes) {
        for (std::size_t position = 0; position < bytes.size(); ++characters) {
            if (characters == limit) return false;
            const int length = utf8::sequence_length(bytes, position);
            if (length > 0) {
                quoted.append(bytes.substr(position, static_cast<std::size_t>(length)));
                position += static_cast<std::size_t>(length);
            } else {
                utf8::append(quoted, utf8::kReplacement);
                // A negative length is the number of ill-formed bytes to skip, shown as one
                // replacement character.
                position += static_cast<std::size_t>(-length);
            }
        }
        return true;
    };
    // The separator counts toward the limit too. Example: limit 3 with ids ab and c appends ab
    // followed by a comma and reports a cut.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0 && !take(", ")) return true;
        if (!take(ids[i]->bytes)) return true;
    }
    return false;
}

// The kid predicates of rules on children: each direct structure kid's role.
Expected<bool, PdfError> any_kid_role(const pdf::Document& document, const pdf::Dictionary& element,
                                      const RoleMap& role_map, const SafetyLimits& limits,
                                      const std::function<bool(std::optional<std::string_view>)>& predicate) {
    // Whether any direct structure kid, as any_direct_structure_kid walks them, has a role
    // satisfying `predicate`.
    return any_direct_structure_kid(document, element, role_map, limits,
                                    [&predicate](const StructureKid& kid) { return predicate(kid.role); });
}

}  // namespace

// Each entry of /K costs one unit of the allowance, taken by reference so the caller's later reads
// see what is left; the check comes before the entry is read, so an exhausted allowance fails even
// on entries that would be skipped. A missing /K gives no kids.
Expected<std::vector<TableStructureKid>, PdfError> table_structure_kids(const pdf::Document& document,
                                                                       const pdf::Dictionary& element,
                                                                       const RoleMap& role_map,
                                                                       const SafetyLimits& limits,
                                                                       std::uint64_t& allowance) {
    std::vector<TableStructureKid> kids;
    const pdf::Object* value = element.find("K");
    if (value == nullptr) return kids;
    auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    auto items = capped_items(*resolved, limits);
    if (!items) return unexpected(std::move(items).error());
    for (const pdf::Object& item : *items) {
        if (allowance == 0) return unexpected(occurrences_exceeded(limits));
        --allowance;
        auto kid = structure_kid_of(document, item, role_map, limits);
        if (!kid) return unexpected(std::move(kid).error());
        // Entries that are not structure elements, or whose role is unknown, are dropped; the
        // entry's reference, if any, is kept as the kid's id.
        if (!*kid || !(*kid)->role) continue;
        kids.push_back(TableStructureKid{*(*kid)->role, (*kid)->element, item.as_reference()});
    }
    return kids;
}

// Anything but TR, THead, TBody, TFoot or Caption is invalid, an absent role included.
Expected<bool, PdfError> table_contains_invalid_child(const pdf::Document& document, const pdf::Dictionary& element,
                                                      const RoleMap& role_map, const SafetyLimits& limits) {
    return any_kid_role(document, element, role_map, limits, [](std::optional<std::string_view> role) {
        return !is_one_of(role, {"TR", "THead", "TBody", "TFoot", "Caption"});
    });
}

// The count lives in the closure, so it follows kids in the order any_kid_role visits them and
// turns true at the second Caption.
Expected<bool, PdfError> table_contains_multiple_captions(const pdf::Document& document,
                                                          const pdf::Dictionary& element, const RoleMap& role_map,
                                                          const SafetyLimits& limits) {
    int captions = 0;
    return any_kid_role(document, element, role_map, limits, [&captions](std::optional<std::string_view> role) {
        if (role == "Caption") ++captions;
        return captions >= 2;
    });
}

// A section may hold only TR; an absent role counts as invalid.
Expected<bool, PdfError> table_section_contains_invalid_child(const pdf::Document& document,
                                                              const pdf::Dictionary& element,
                                                              const RoleMap& role_map, const SafetyLimits& limits) {
    return any_kid_role(document, element, role_map, limits,
                        [](std::optional<std::string_view> role) { return role != "TR"; });
}

// Each cell dictionary is read once per load; later calls return the entry cached in state.cells.
Expected<const TableCellData*, PdfError> table_cell_data(const pdf::Document& document, const pdf::Dictionary& cell,
                                                         const SafetyLimits& limits, TableLoadState& state) {
    if (auto known = state.cells.find(&cell); known != state.cells.end()) return &known->second;
    TableCellData data;
    const std::uint64_t max_depth = limits.max_reference_depth;
    auto id = resolved_string(document, cell, "ID", limits);
    if (!id) return unexpected(std::move(id).error());
    if (*id != nullptr) data.id = table_id(**id, state);
    if (const pdf::Object* attributes = cell.find("A")) {
        auto resolved = object_resolution::resolve_optional(document, *attributes, max_depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        auto items = capped_items(*resolved, limits);
        if (!items) return unexpected(std::move(items).error());
        for (const pdf::Object& item : *items) {
            // Each /A entry costs one unit of the load's work, whatever its kind.
            if (!spend(state, limits)) return unexpected(occurrences_exceeded(limits));
            auto object = object_resolution::resolve_optional(document, item, max_depth);
            if (!object) return unexpected(std::move(object).error());
            const pdf::Dictionary* attribute = *object != nullptr ? (*object)->as_dictionary() : nullptr;
            if (attribute == nullptr) continue;
            auto owner = object_resolution::resolved_name(document, *attribute, "O", max_depth);
            if (!owner) return unexpected(std::move(owner).error());
            // Only Table attribute objects are read; with several, a later one's spans override an
            // earlier one's and each adds its own /Headers list.
            if (*owner != "Table") continue;
            auto row_span = object_resolution::resolved_integer(document, *attribute, "RowSpan", max_depth);
            if (!row_span) return unexpected(std::move(row_span).error());
            // Zero or negative spans are ignored, leaving the span already held.
            if (*row_span && **row_span > 0) data.row_span = static_cast<std::uint64_t>(**row_span);
            auto column_span = object_resolution::resolved_integer(document, *attribute, "ColSpan", max_depth);
            if (!column_span) return unexpected(std::move(column_span).error());
            if (*column_span && **column_span > 0) data.column_span = static_cast<std::uint64_t>(**column_span);
            if (const pdf::Object* headers = attribute->find("Headers")) {
                auto read = read_header_ids(document, *headers, limits, state, data);
                if (!read) return unexpected(std::move(read).error());
            }
            // An attribute without Scope leaves data.scope empty, so a later one can still set it;
            // the first Scope found is kept.
            if (!data.scope) {
                auto scope = object_resolution::resolved_name(document, *attribute, "Scope", max_depth);
                if (!scope) return unexpected(std::move(scope).error());
                data.scope = *scope;
            }
        }
    }
    return &state.cells.emplace(&cell, std::move(data)).first->second;
}

// The allowance is a copy, shared by reference among every kid read below, so it bounds the /K
// entries read for the whole table.
Expected<TableRows, PdfError> table_rows(const pdf::Document& document, const pdf::Dictionary& table,
                                         const RoleMap& role_map, const SafetyLimits& limits,
                                         std::uint64_t allowance, TableLoadState& state) {
    TableRows rows;
    auto add_row = [&](const TableStructureKid& row) -> Status {
        // Only TH and TD kids become cells; a TR with none still adds an empty row.
        auto kids = table_structure_kids(document, *row.element, role_map, limits, allowance);
        if (!kids) return unexpected(std::move(kids).error());
        std::vector<TableCell> cells;
        for (const TableStructureKid& kid : *kids) {
            if (kid.role != "TH" && kid.role != "TD") continue;
            auto data = table_cell_data(document, *kid.element, limits, state);
            if (!data) return unexpected(std::move(data).error());
            cells.push_back(TableCell{kid, *data});
        }
        rows.push_back(std::move(cells));
        return std::monostate{};
    };
    auto kids = table_structure_kids(document, table, role_map, limits, allowance);
    if (!kids) return unexpected(std::move(kids).error());
    for (const TableStructureKid& kid : *kids) {
        // Rows come in kid order: a TR directly under the table, or a TR one level down inside
        // THead, TBody or TFoot; other kids and deeper nesting are not read.
        if (kid.role == "TR") {
            if (auto added = add_row(kid); !added) return unexpected(std::move(added).error());
        } else if (is_one_of(kid.role, {"THead", "TBody", "TFoot"})) {
            auto section = table_structure_kids(document, *kid.element, role_map, limits, allowance);
            if (!section) return unexpected(std::move(section).error());
            for (const TableStructureKid& row : *section) {
                if (row.role != "TR") continue;
                if (auto added = add_row(row); !added) return unexpected(std::move(added).error());
            }
        }
    }
    return rows;
}

// Places each row's cells at the first free run of columns wide enough, counted from column 0,
// where spans from earlier rows still hold columns; a run stays held until the row its row span
// reaches.
TableGridSpans table_grid_spans(const TableRows& rows) {
    TableGridSpans spans;
    FreeRuns free;
    ReleaseQueue releases;
    std::multiset<TablePosition> occupied_ends;
    ColumnRuns occupancy;
    TablePosition row = 0;
    for (const std::vector<TableCell>& cells : rows) {
        // Frees the columns of cells ending at or before this row, before its own cells are
        // placed.
        while (!releases.empty() && std::get<0>(releases.top()) <= row) {
            const auto [until, start, end] = releases.top();
            releases.pop();
            free.insert(start, end);
            // Removes one copy of the end, since several held runs can share it.
            occupied_ends.erase(occupied_ends.find(end));
        }
        // A row's width counts cells still spanning down from earlier rows as well as its own.
        TablePosition width = occupied_ends.empty() ? 0 : *occupied_ends.rbegin();
        for (const TableCell& cell : cells) {
            const TablePosition start = free.take_first_fit(cell.data->column_span);
            const TablePosition end = start + cell.data->column_span;
            const TablePosition until = row + cell.data->row_span;
            // Each column keeps the row reached by the last cell placed over it; a later cell's
            // value replaces an earlier one.
            assign_runs(occupancy, start, end, until);
            releases.emplace(until, start, end);
            occupied_ends.insert(end);
            width = std::max(width, end);
        }
        spans.row_widths.push_back(width);
        ++row;
    }
    // Neighbouring runs with the same final row merge, so one run means every used column ends at
    // the same row. Example: rows [A, B spanning two rows] and [C] give columns 0 and 1 both
    // ending at row 2, one run, and row widths 2 and 2.
    for (const auto& [start, run] : occupancy) {
        if (!spans.column_height_runs.empty() && spans.column_height_runs.back().second == run.second) {
            spans.column_height_runs.back().first = run.first;
        } else {
            spans.column_height_runs.emplace_back(run.first, run.second);
        }
    }
    return spans;
}

// Neighbouring runs never share a height, so more than one run means some columns end at different
// rows.
bool table_has_unequal_column_row_spans(const TableGridSpans& spans) { return spans.column_height_runs.size() > 1; }

// True when any two neighbouring rows differ in width; no rows or one row gives false.
bool table_has_unequal_row_column_spans(const TableGridSpans& spans) {
    const auto& widths = spans.row_widths;
    return std::adjacent_find(widths.begin(), widths.end(), std::not_equal_to<>()) != widths.end();
}

// Unlike table_grid_spans, each cell goes at the leftmost free column at or after the previous
// cell's end, and any overrun, overlap, gap or row without cells of its own gives no grid. The
// width is the first row's sum of column spans; no rows give an empty grid.
std::optional<std::vector<TableGridCell>> table_grid(const TableRows& rows) {
    std::vector<TableGridCell> grid;
    if (rows.empty()) return grid;
    TablePosition width = 0;
    for (const TableCell& cell : rows.front()) width += cell.data->column_span;
    const TablePosition row_count = rows.size();
    // The free columns of the current row: start to end. Cells go in row by
    // row, so a column's slots from the current row down are occupied exactly
    // up to the first row free again in it.
    std::map<TablePosition, TablePosition> free;
    if (width > 0) free.emplace(0, width);
    ReleaseQueue releases;
    TablePosition row = 0;
    for (const std::vector<TableCell>& cells : rows) {
        while (!releases.empty() && std::get<0>(releases.top()) <= row) {
            auto [until, start, end] = releases.top();
            releases.pop();
            // Merges the released columns with free neighbours on both sides before the row is
            // placed.
            auto next = free.lower_bound(start);
            if (next != free.end() && next->first == end) {
                end = next->second;
                next = free.erase(next);
            }
            if (next != free.begin() && std::prev(next)->second == start) {
                std::prev(next)->second = end;
            } else {
                free.emplace(start, end);
            }
        }
        TablePosition pointer = 0;
        for (const TableCell& cell : cells) {
            // Uses the free interval holding pointer, or else moves pointer to the next free
            // interval's start. Example: width 3, row 0 with a cell spanning two rows at column 0
            // and a two-column cell at 1; in row 1 only [1,3) is free, so a two-column cell moves
            // pointer from 0 to 1.
            auto at = free.upper_bound(pointer);
            if (at != free.begin() && std::prev(at)->second > pointer) {
                --at;
            } else if (at != free.end()) {
                pointer = at->first;
            } else {
                return std::nullopt;  // no free slot left in the row
            }
            const std::uint64_t column_span = cell.data->column_span;
            // Rejects a cell past the first row's width, past the last row, or running into a
            // column still held from above.
            if (pointer + column_span > width || row + cell.data->row_span > row_count ||
                at->second < pointer + column_span)
                return std::nullopt;
            const TablePosition start = at->first;
            const TablePosition end = at->second;
            free.erase(at);
            if (start < pointer) free.emplace(start, pointer);
            if (pointer + column_span < end) free.emplace(pointer + column_span, end);
            // The columns come back at the row after the cell's last one.
            releases.emplace(row + cell.data->row_span, pointer, pointer + column_span);
            grid.push_back(TableGridCell{cell.kid.role, cell.kid.id, cell.data, row, pointer, cell.data->row_span,
                                         column_span});
            pointer += column_span;
        }
        // A row with no cells of its own is rejected even when spans from above fill it.
        if (cells.empty() && width != 0) return std::nullopt;
        // A slot of this row left empty stays empty.
        if (!free.empty()) return std::nullopt;
        ++row;
    }
    return grid;
}

// A cell counts as connected when either scan finds a reaching header run before it.
std::vector<bool> table_has_connected_header(const std::vector<TableGridCell>& grid) {
    std::vector<bool> connected(grid.size(), false);
    // Down the columns: the grid is in row-major order already.
    std::vector<std::size_t> order(grid.size());
    for (std::size_t k = 0; k < grid.size(); ++k) order[k] = k;
    scan_headers(grid, order, true, connected);
    // Along the rows: column by column.
    std::stable_sort(order.begin(), order.end(),
                     [&grid](std::size_t a, std::size_t b) { return grid[a].column < grid[b].column; });
    // The stable sort keeps row order among cells of one column, so along each row line cells
    // arrive left to right.
    scan_headers(grid, order, false, connected);
    return connected;
}

// Charges the message and a fixed record size to held_ and tells whether the total is still within
// its limit.
bool FindingBytes::add(const RuleFailure& finding) {
    // The record of a finding beside its message: its string and object.
    constexpr std::uint64_t kRecordBytes = 64;
    held_.spend(saturating_add(finding.message.size(), kRecordBytes));
    return !exceeded();
}

// The error a caller returns once add reports the limit passed.
PdfError FindingBytes::error() const {
    return PdfError::work_budget_exceeded("the text of the structure findings", held_.limit, "bytes");
}

Expected<TableHeaderFailures, PdfError> table_header_failures(const TableRows& rows, const SafetyLimits& limits,
                                                              TableLoadState& state, FindingBytes& held) {
    TableHeaderFailures failures;
    const auto grid = table_grid(rows);
    // Without a complete grid no header failures are reported here.
    if (!grid) return failures;
    std::unordered_set<std::uint64_t> header_ids;
    bool every_header_scoped = true;
    for (const TableGridCell& cell : *grid) {
        if (cell.role != "TH") continue;
        // Empty ids define nothing; ids match by number alone.
        if (cell.data->id && !cell.data->id->bytes.empty()) header_ids.insert(cell.data->id->number);
        if (!cell.data->scope) every_header_scoped = false;
    }
    // Also taken when the table has no TH at all.
    if (every_header_scoped) return failures;
    const std::vector<bool> connected = table_has_connected_header(*grid);
    // The quoted ids are cut here, so that a finding stays small whatever the
    // number and length of the ids.
    constexpr std::size_t kQuotedCharacters = 1000;
    for (std::size_t k = 0; k < grid->size(); ++k) {
        const TableGridCell& cell = (*grid)[k];
        // The top-left TD is exempt.
        if (cell.role != "TD" || (cell.row == 0 && cell.column == 0)) continue;
        const auto& id_lists = cell.data->header_ids;
        if (id_lists.empty()) {
            if (!connected[k]) {
                failures.scope_failures.push_back(RuleFailure{
                    "a TD has no /Headers attribute and its headers cannot be determined algorithmically", cell.id});
                // Each finding is charged as soon as it is made; passing the limit ends the check
                // with an error rather than a partial list.
                if (!held.add(failures.scope_failures.back())) return unexpected(held.error());
            }
            continue;
        }
        std::vector<const TableId*> undefined;
        for (const std::vector<TableId>* ids : id_lists) {
            // Each id of each list costs one unit of the load's work, even for lists shared with
            // other cells.
            if (!spend(state, limits, ids->size())) return unexpected(occurrences_exceeded(limits));
            for (const TableId& id : *ids)
                if (!header_ids.contains(id.number)) undefined.push_back(&id);
        }
        // A connected TD passes even with undefined ids, and an unconnected one passes when all
        // its ids are defined.
        if (undefined.empty() || connected[k]) continue;
        std::string quoted;
        // A cut list ends in an ellipsis.
        if (quote_ids(undefined, kQuotedCharacters, quoted)) quoted += "...";
        failures.undefined_failures.push_back(RuleFailure{
            "a TD references undefined header(s) " + quoted + " and its headers cannot be determined algorithmically",
            cell.id});
        if (!held.add(failures.undefined_failures.back())) return unexpected(held.error());
    }
    return failures;
}

}  // namespace vornel::document_features
