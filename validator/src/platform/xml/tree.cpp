#include "platform/xml/tree.hpp"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <memory>
#include <new>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/unicode/utf8.hpp"

namespace vornel::xml {

namespace {

// Separates the namespace URI from the local name in the names expat reports.
// U+0001 cannot occur in an XML 1.0 document, not even through a character
// reference, so it never occurs inside a URI or a name.
constexpr char kNamespaceSeparator = '\x01';

// Expat takes its input length as an int; longer texts are fed in pieces.
constexpr std::size_t kChunkSize = std::size_t{1} << 30;

// Our own descriptions of expat's errors, so that the texts that reach
// reports do not change with the library's wording.
const char* describe_error(XML_Error code) {
    switch (code) {
        case XML_ERROR_NO_MEMORY:
            return "out of memory";
        case XML_ERROR_SYNTAX:
            return "syntax error";
        case XML_ERROR_NO_ELEMENTS:
            return "the document has no root element";
        case XML_ERROR_INVALID_TOKEN:
            return "not well-formed (invalid token)";
        case XML_ERROR_UNCLOSED_TOKEN:
            return "unclosed token";
        case XML_ERROR_PARTIAL_CHAR:
            return "partial character";
        case XML_ERROR_TAG_MISMATCH:
            return "mismatched end tag";
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return "duplicate attribute";
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return "content after the root element";
        case XML_ERROR_PARAM_ENTITY_REF:
            return "parameter entity reference";
        case XML_ERROR_UNDEFINED_ENTITY:
            return "undefined entity";
        case XML_ERROR_RECURSIVE_ENTITY_REF:
            return "recursive entity reference";
        case XML_ERROR_ASYNC_ENTITY:
            return "asynchronous entity";
        case XML_ERROR_BAD_CHAR_REF:
            return "reference to an invalid character";
        case XML_ERROR_BINARY_ENTITY_REF:
            return "reference to a binary entity";
        case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
            return "reference to an external entity in an attribute";
        case XML_ERROR_MISPLACED_XML_PI:
            return "XML declaration not at the start of the document";
        case XML_ERROR_UNKNOWN_ENCODING:
        case XML_ERROR_INCORRECT_ENCODING:
            return "encoding error";
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return "unclosed CDATA section";
        case XML_ERROR_UNBOUND_PREFIX:
            return "undeclared namespace prefix";
        case XML_ERROR_UNDECLARING_PREFIX:
            return "namespace prefix bound to an empty URI";
        case XML_ERROR_XML_DECL:
            return "malformed XML declaration";
        case XML_ERROR_TEXT_DECL:
            return "malformed text declaration";
        case XML_ERROR_PUBLICID:
            return "illegal character in public identifier";
        case XML_ERROR_RESERVED_PREFIX_XML:
        case XML_ERROR_RESERVED_PREFIX_XMLNS:
        case XML_ERROR_RESERVED_NAMESPACE_URI:
            return "misuse of a reserved namespace prefix or URI";
        default:
            return "malformed XML";
    }
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A qualified name as the Namespaces in XML recommendation allows it: a
// local name, or a prefix and a local name around a single colon.
bool is_valid_qualified_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return !name.empty();
    return colon != 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos;
}

bool is_namespace_declaration(std::string_view name) {
    return name == "xmlns" || (name.size() > 6 && name.substr(0, 6) == "xmlns:");
}

struct QualifiedName {
    std::size_t offset;
    std::size_t length;
};

// Reads the qualified names of a start tag that expat has already accepted:
// the element's name first, then each attribute's name, namespace
// declarations included, in the order written.
std::vector<QualifiedName> scan_start_tag(std::string_view text, std::size_t start, std::size_t end) {
    std::vector<QualifiedName> names;
    std::size_t p = start + 1;  // after "<"
    auto name_end = [&](std::size_t q) {
        while (q < end && !is_xml_space(text[q]) && text[q] != '/' && text[q] != '>' && text[q] != '=') ++q;
        return q;
    };
    std::size_t q = name_end(p);
    names.push_back({p, q - p});
    p = q;
    while (p < end) {
        while (p < end && is_xml_space(text[p])) ++p;
        if (p >= end || text[p] == '/' || text[p] == '>') break;
        q = name_end(p);
        names.push_back({p, q - p});
        p = q;
        while (p < end && (is_xml_space(text[p]) || text[p] == '=')) ++p;
        if (p >= end) break;
        const char quote = text[p];
        const std::size_t close = text.find(quote, p + 1);
        if (close == std::string_view::npos || close >= end) break;
        p = close + 1;
    }
    return names;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Expat writes out an attribute's namespace URI in front of its local name
// for every prefixed attribute of a start tag before it reports the tag, so
// a start tag with n attributes of a namespace whose URI has m bytes costs
// n x m bytes and time inside expat, whatever we do with the result. Long
// URIs are therefore handed to expat as short stand-ins: the copy of the
// text that expat reads has, in each long namespace declaration, the
// stand-in followed by blanks where the URI was, so every byte offset, line
// and column stays as in the text, and the tree maps each stand-in back to
// its URI. Only values that read the same as written qualify (printable
// ASCII without references, and characters beyond ASCII in well-formed
// UTF-8 that XML allows), and one URI always gets one stand-in, so
// expat's namespace checks (reserved URIs, duplicate expanded names) come out
// as for the text itself. Each stand-in expat reports must come from a
// declaration that was replaced, and each replacement must turn out to be a
// declaration; otherwise the text is parsed again as it is. (A declaration
// that writes a stand-in itself, literally or through references, is thus
// caught when expat reports it: it finds no replaced declaration left.)
// Expat counts columns in characters, and a stand-in has one byte per
// character: an error reported after a replaced value of longer characters
// on the same line gets its column back by the difference.
constexpr std::string_view kStandInPrefix = "urn:x-vornel-namespace-stand-in:";
// Room for the prefix and any index.
constexpr std::size_t kStandInRoom = kStandInPrefix.size() + 20;

struct StandInRegion {
    std::size_t begin;  // the value between its quotes
    std::size_t end;
    std::size_t uri;  // index into ShortenedText::uris
    std::size_t extra_columns;  // bytes minus characters of the value
    bool confirmed = false;
};

struct ShortenedText {
    std::string text;                    // what expat reads
    std::vector<std::string_view> uris;  // distinct long URIs, views of the original text
    std::vector<std::string> stand_ins;  // one per URI
    std::vector<StandInRegion> regions;  // in text order
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The number of characters of an attribute value that reads the same as
// written: printable ASCII other than "&" and "<", or well-formed UTF-8 of a
// character beyond ASCII that XML allows; none for any other value.
std::optional<std::size_t> characters_read_as_written(std::string_view value) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(value[i]);
        if (lead < 0x80 && (lead < 0x20 || lead > 0x7E || lead == '&' || lead == '<')) return std::nullopt;
        if (lead < 0x80) {  // one byte, read as written
            ++i;
            continue;
        }
        // Well-formed UTF-8 has no surrogates; U+FFFE and U+FFFF are not
        // XML characters.
        const std::optional<char32_t> c = utf8::decode_next(value, i);
        if (!c || *c == 0xFFFE || *c == 0xFFFF) return std::nullopt;
    }
    return characters;
}

// The long namespace declarations of the start tags of `text`, read past
// comments, CDATA sections and processing instructions as XML does. Any
// other "<!" construct, a tag that does not read cleanly, or text outside
// the elements other than blanks ends the search with what was found before
// it (expat fails there or earlier). Outside the elements expat reads such
// text as markup tokens, a quoted literal among them, which may run into a
// later tag's values: the stand-ins would change where that token ends and
// so the error expat gives for it.
std::optional<ShortenedText> shorten_long_namespace_uris(std::string_view text, std::size_t long_uri) {
    long_uri = std::max(long_uri, kStandInRoom);
    if (text.size() < long_uri) return std::nullopt;
    ShortenedText out;
    std::map<std::string_view, std::size_t> seen;  // lookups only: URI to its index
    std::size_t p = 0;
    std::size_t depth = 0;  // elements open at p
    // A byte order mark may open the text, before anything else.
    std::size_t outside_from = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while ((p = text.find('<', p)) != std::string_view::npos) {
        if (depth == 0 && !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(outside_from),
                                       text.begin() + static_cast<std::ptrdiff_t>(p), is_blank))
            break;
        const std::string_view rest = text.substr(p);
        auto skip_to = [&](std::string_view close, std::size_t from) {
            const std::size_t q = text.find(close, from);
            return q == std::string_view::npos ? text.size() : q + close.size();
        };
        if (rest.starts_with("<!--")) {
            p = outside_from = skip_to("-->", p + 4);
            continue;
        }
        if (rest.starts_with("<![CDATA[") && depth != 0) {
            p = skip_to("]]>", p + 9);
            continue;
        }
        if (rest.starts_with("<?")) {
            p = outside_from = skip_to("?>", p + 2);
            continue;
        }
        if (rest.starts_with("<!")) break;
        if (rest.starts_with("</")) {
            p = outside_from = skip_to(">", p + 2);
            if (depth != 0) --depth;
            continue;
        }
        // A start tag: its name, then attributes name = 'value'.
        std::size_t i = p + 1;
        while (i < text.size() && !is_blank(text[i]) && text[i] != '/' && text[i] != '>') ++i;
        bool clean = true;
        while (clean) {
            while (i < text.size() && is_blank(text[i])) ++i;
            if (i >= text.size()) {
                clean = false;
                break;
            }
            if (text[i] == '>' || text[i] == '/') break;
            const std::size_t name_begin = i;
            while (i < text.size() && !is_blank(text[i]) && text[i] != '=' && text[i] != '/' && text[i] != '>') ++i;
            const std::string_view name = text.substr(name_begin, i - name_begin);
            while (i < text.size() && is_blank(text[i])) ++i;
            if (i >= text.size() || text[i] != '=') {
                clean = false;
                break;
            }
            ++i;
            while (i < text.size() && is_blank(text[i])) ++i;
            if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
                clean = false;
                break;
            }
            const std::size_t close = text.find(text[i], i + 1);
            if (close == std::string_view::npos) {
                clean = false;
                break;
            }
            const std::size_t value_begin = i + 1;
            const std::string_view value = text.substr(value_begin, close - value_begin);
            i = close + 1;
            const bool declaration = name == "xmlns" || name.starts_with("xmlns:");
            const bool followed_by_break =
                i < text.size() && (is_blank(text[i]) || text[i] == '/' || text[i] == '>');
            const std::optional<std::size_t> characters =
                declaration && value.size() >= long_uri && followed_by_break ? characters_read_as_written(value)
                                                                             : std::nullopt;
            if (characters) {
                const auto [known, added] = seen.emplace(value, seen.size());
                const std::size_t index = known->second;
                if (added) {
                    out.uris.push_back(value);
                    out.stand_ins.push_back(fmt::format("{}{}", kStandInPrefix, index));
                }
                out.regions.push_back({value_begin, close, index, value.size() - *characters});
            }
        }
        if (!clean) break;
        // The tag closes with ">" (an element opens) or "/>" (it is empty).
        if (text[i] == '/') {
            if (i + 1 >= text.size() || text[i + 1] != '>') break;
            ++i;
        } else {
            ++depth;
        }
        p = outside_from = i + 1;
    }
    if (out.regions.empty()) return std::nullopt;
    out.text.assign(text);
    for (const StandInRegion& region : out.regions) {
        // The stand-in, its closing quote, then blanks up to where the value
        // ended; the original closing quote becomes a blank too.
        const std::string& stand_in = out.stand_ins[region.uri];
        const char quote = text[region.end];
        std::fill(out.text.begin() + static_cast<std::ptrdiff_t>(region.begin),
                  out.text.begin() + static_cast<std::ptrdiff_t>(region.end + 1), ' ');
        out.text.replace(region.begin, stand_in.size(), stand_in);
        out.text[region.begin + stand_in.size()] = quote;
    }
    return out;
}

}  // namespace

// Receives expat's events and grows the flat node array.
class Builder {
public:
    // With `shortened`, expat reads its text in place of `text`.
    Builder(std::string_view text, const ParseOptions& options, ShortenedText* shortened = nullptr)
        : text_(text), options_(options), shortened_(shortened) {
        document_.nodes_.emplace_back();  // the root
        open_.push_back(0);
    }

    // Whether the stand-ins could not be told apart from the text, so that
    // the text must be parsed again without them.
    bool stand_ins_failed() const { return stand_ins_failed_; }

    Expected<Document, std::string> run() {
        std::unique_ptr<XML_ParserStruct, ParserFree> owner(XML_ParserCreateNS("UTF-8", kNamespaceSeparator));
        if (!owner) return unexpected(std::string("out of memory"));
        XML_Parser parser = owner.get();
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Builder::on_start, &Builder::on_end);
        XML_SetCharacterDataHandler(parser, &Builder::on_text);
        XML_SetCommentHandler(parser, &Builder::on_comment);
        XML_SetProcessingInstructionHandler(parser, &Builder::on_pi);
        XML_SetStartDoctypeDeclHandler(parser, &Builder::on_doctype);
        XML_SetEntityDeclHandler(parser, &Builder::on_entity_decl);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        if (shortened_ != nullptr) XML_SetNamespaceDeclHandler(parser, &Builder::on_namespace_declaration, nullptr);

        const std::string_view input = shortened_ != nullptr ? std::string_view(shortened_->text) : text_;
        std::size_t offset = 0;
        XML_Status status = XML_STATUS_OK;
        do {
            const std::size_t piece = std::min(kChunkSize, input.size() - offset);
            const bool last = offset + piece == input.size();
            status = XML_Parse(parser, input.data() + offset, static_cast<int>(piece), last ? 1 : 0);
            offset += piece;
        } while (status == XML_STATUS_OK && offset < input.size());
        if (shortened_ != nullptr) check_stand_ins(status == XML_STATUS_OK && !error_);
        if (stand_ins_failed_) return unexpected(std::string("namespace stand-ins could not be told apart"));

        std::optional<std::string> failure;
        if (status != XML_STATUS_OK) {
            if (error_) {
                failure = std::move(error_);
            } else {
                const XML_Error code = XML_GetErrorCode(parser);
                // Expat reports a document that ends inside its root element
                // with the same code as one that has no element at all.
                const bool truncated = code == XML_ERROR_NO_ELEMENTS && document_.nodes_.size() > 1;
                failure = fmt::format("{} at {}:{}", truncated ? "unexpected end of document" : describe_error(code),
                                      XML_GetCurrentLineNumber(parser), column());
                if (stand_ins_failed_) return unexpected(std::string("namespace stand-ins could not be told apart"));
            }
        }
        owner.reset();
        parser_ = nullptr;
        if (failure) return unexpected(std::move(*failure));
        link();
        return std::move(document_);
    }

private:
    // A stand-in that expat reports must belong to the next replaced
    // declaration of the current start tag.
    void namespace_declaration(const XML_Char* uri) {
        if (uri == nullptr || !std::string_view(uri).starts_with(kStandInPrefix)) return;
        const std::size_t begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
        const std::size_t end = begin + static_cast<std::size_t>(XML_GetCurrentByteCount(parser_));
        std::vector<StandInRegion>& regions = shortened_->regions;
        if (begin != tag_begin_) {
            tag_begin_ = begin;
            next_region_ = static_cast<std::size_t>(
                std::lower_bound(regions.begin(), regions.end(), begin,
                                 [](const StandInRegion& r, std::size_t at) { return r.begin < at; }) -
                regions.begin());
        }
        if (next_region_ < regions.size()) {
            StandInRegion& region = regions[next_region_];
            if (region.begin < end && shortened_->stand_ins[region.uri] == uri) {
                region.confirmed = true;
                ++next_region_;
                return;
            }
        }
        stand_ins_failed_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    // After the parse: every replaced declaration that expat read before it
    // stopped (all of them, after a success) must have been confirmed.
    void check_stand_ins(bool succeeded) {
        if (stand_ins_failed_) return;
        const std::size_t stop =
            succeeded ? SIZE_MAX
                      : (error_index_ ? *error_index_ : static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_)));
        for (const StandInRegion& region : shortened_->regions) {
            if (region.begin >= stop) break;
            if (!region.confirmed) {
                stand_ins_failed_ = true;
                return;
            }
        }
    }

    // Ends the parse with our own message, placed at the current event.
    void fail(std::string_view what) {
        if (!error_) {
            error_index_ = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
            error_ = fmt::format("{} at {}:{}", what, XML_GetCurrentLineNumber(parser_), column());
        }
        XML_StopParser(parser_, XML_FALSE);
    }

    bool stopped() const { return error_.has_value() || stand_ins_failed_; }

    // The column of the current event as expat would count it in the text
    // itself: less the extra bytes of the replaced values before it on its
    // line. An event inside a replaced value has no such column; the text is
    // then parsed again as it is.
    std::uint64_t column() {
        std::uint64_t column = static_cast<std::uint64_t>(XML_GetCurrentColumnNumber(parser_)) + 1;
        if (shortened_ == nullptr) return column;
        const auto at = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
        const std::string_view input = shortened_->text;
        const std::size_t line_start = at == 0 ? 0 : input.find_last_of("\r\n", at - 1) + 1;  // npos + 1 is 0
        const std::vector<StandInRegion>& regions = shortened_->regions;
        auto region = std::lower_bound(regions.begin(), regions.end(), line_start,
                                       [](const StandInRegion& r, std::size_t from) { return r.begin < from; });
        for (; region != regions.end() && region->begin <= at; ++region) {
            if (at <= region->end) {
                if (region->extra_columns != 0) stand_ins_failed_ = true;
                break;
            }
            column -= region->extra_columns;
        }
        return column;
    }

    // Appends a node under the innermost open element, or fails when the node
    // and its `attribute_count` attributes would pass the limit.
    Node* append(NodeKind kind, std::size_t attribute_count = 0) {
        const std::uint64_t added = std::uint64_t{1} + attribute_count;
        if (added > options_.node_limit || counted_ > options_.node_limit - added) {
            fail(fmt::format("the document has more than {} nodes", options_.node_limit));
            return nullptr;
        }
        counted_ += added;
        Node& node = document_.nodes_.emplace_back();
        node.kind_ = kind;
        node.parent_index_ = open_.back();
        open_text_ = false;
        return &node;
    }

    // The index of the long URI that `uri` stands in for, if it is a stand-in.
    std::optional<std::size_t> stand_in_index(std::string_view uri) const {
        if (shortened_ == nullptr || !uri.starts_with(kStandInPrefix)) return std::nullopt;
        const std::string_view digits = uri.substr(kStandInPrefix.size());
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || end != digits.data() + digits.size() || index >= shortened_->uris.size() ||
            shortened_->stand_ins[index] != uri)
            return std::nullopt;
        return index;
    }

    // The document's copy of the URI `uri` names: a stand-in's long URI is
    // interned once and found again by its index, so a name of a long
    // namespace costs neither a comparison nor a hash of that URI.
    std::string_view namespace_of(std::string_view uri) {
        const std::optional<std::size_t> index = stand_in_index(uri);
        if (!index) return intern(uri);
        if (stand_in_interned_.empty()) stand_in_interned_.resize(shortened_->uris.size());
        std::optional<std::string_view>& known = stand_in_interned_[*index];
        if (!known) known = intern(shortened_->uris[*index]);
        return *known;
    }

    // The document's copy of `uri`, made on its first use.
    std::string_view intern(std::string_view uri) {
        if (uri.empty()) return {};
        // Names of one namespace usually come in runs; a comparison is
        // cheaper than hashing a long URI again.
        if (uri == last_interned_) return last_interned_;
        if (const auto found = interned_.find(uri); found != interned_.end()) {
            last_interned_ = *found;
        } else {
            last_interned_ = *document_.namespaces_.emplace_back(std::make_unique<const std::string>(uri));
            interned_.insert(last_interned_);
        }
        return last_interned_;
    }

    void split_name(const XML_Char* name, std::string_view& ns, std::string& local) {
        std::string_view full(name);
        const std::size_t sep = full.find(kNamespaceSeparator);
        if (sep == std::string_view::npos) {
            ns = {};
            local.assign(full);
        } else {
            ns = namespace_of(full.substr(0, sep));
            local.assign(full.substr(sep + 1));
        }
    }

    void start(const XML_Char* name, const XML_Char** atts) {
        const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
        const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(parser_));
        const std::size_t end = std::min(begin + count, text_.size());

        std::vector<QualifiedName> names = scan_start_tag(text_, begin, end);
        std::vector<QualifiedName> attribute_names;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string_view qname = text_.substr(names[i].offset, names[i].length);
            if (i > 0 && is_namespace_declaration(qname)) {
                if (qname.size() > 6 && !is_valid_qualified_name(qname)) return fail("invalid qualified name");
                continue;
            }
            if (!is_valid_qualified_name(qname)) return fail("invalid qualified name");
            if (i > 0) attribute_names.push_back(names[i]);
        }
        std::size_t attribute_count = 0;
        while (atts[2 * attribute_count] != nullptr) ++attribute_count;
        if (attribute_count != attribute_names.size()) return fail("malformed start tag");

        Node* node = append(NodeKind::Element, attribute_count);
        if (node == nullptr) return;
        split_name(name, node->namespace_uri_, node->name_);
        node->range_start_ = begin;
        node->range_end_ = end;  // replaced by the end tag's end, if there is one
        node->attributes_.resize(attribute_count);
        for (std::size_t i = 0; i < attribute_count; ++i) {
            Attribute& attribute = node->attributes_[i];
            split_name(atts[2 * i], attribute.namespace_uri, attribute.local_name);
            attribute.value.assign(atts[2 * i + 1]);
            attribute.name_offset = attribute_names[i].offset;
            attribute.name_length = attribute_names[i].length;
        }
        open_.push_back(document_.nodes_.size() - 1);
    }

    void end() {
        const std::size_t index = open_.back();
        open_.pop_back();
        open_text_ = false;
        // An empty-element tag reports its end with no bytes of its own; its
        // range ends where its start tag ends.
        const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(parser_));
        if (count > 0) {
            const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
            document_.nodes_[index].range_end_ = std::min(begin + count, text_.size());
        }
    }

    void text(std::string_view data) {
        if (open_text_) {
            document_.nodes_.back().text_.append(data);
            return;
        }
        Node* node = append(NodeKind::Text);
        if (node == nullptr) return;
        node->text_.assign(data);
        open_text_ = true;
    }

    void comment(const XML_Char* data) {
        Node* node = append(NodeKind::Comment);
        if (node != nullptr) node->text_.assign(data);
    }

    void processing_instruction(const XML_Char* target, const XML_Char* data) {
        Node* node = append(NodeKind::ProcessingInstruction);
        if (node == nullptr) return;
        node->name_.assign(target);
        if (data != nullptr) node->text_.assign(data);
    }

    // Fills the child and parent pointers once the array no longer grows.
    // Nodes were appended in document order, so each parent's children come
    // out in document order too.
    void link() {
        std::vector<Node>& nodes = document_.nodes_;
        std::vector<std::size_t> child_counts(nodes.size(), 0);
        for (std::size_t i = 1; i < nodes.size(); ++i) ++child_counts[nodes[i].parent_index_];
        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].children_.reserve(child_counts[i]);
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            Node& parent = nodes[nodes[i].parent_index_];
            nodes[i].parent_ = &parent;
            parent.children_.push_back(&nodes[i]);
        }
    }

    // Expat is C: nothing may unwind through it. An allocation failure inside
    // a handler stops the parse instead.
    template <class F>
    static void guarded(void* user, F&& body) {
        auto* self = static_cast<Builder*>(user);
        if (self->stopped()) return;
        try {
            body(*self);
        } catch (const std::bad_alloc&) {
            self->fail("out of memory");
        }
    }

    static void XMLCALL on_namespace_declaration(void* user, const XML_Char*, const XML_Char* uri) {
        guarded(user, [&](Builder& b) { b.namespace_declaration(uri); });
    }
    static void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** atts) {
        guarded(user, [&](Builder& b) { b.start(name, atts); });
    }
    static void XMLCALL on_end(void* user, const XML_Char*) {
        guarded(user, [&](Builder& b) { b.end(); });
    }
    static void XMLCALL on_text(void* user, const XML_Char* s, int len) {
        guarded(user, [&](Builder& b) { b.text(std::string_view(s, static_cast<std::size_t>(len))); });
    }
    static void XMLCALL on_comment(void* user, const XML_Char* data) {
        guarded(user, [&](Builder& b) { b.comment(data); });
    }
    static void XMLCALL on_pi(void* user, const XML_Char* target, const XML_Char* data) {
        guarded(user, [&](Builder& b) { b.processing_instruction(target, data); });
    }
    static void XMLCALL on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        guarded(user, [&](Builder& b) { b.fail("document type declarations are not allowed"); });
    }
    static void XMLCALL on_entity_decl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                       const XML_Char*, const XML_Char*, const XML_Char*) {
        guarded(user, [&](Builder& b) { b.fail("entity declarations are not allowed"); });
    }

    std::string_view text_;
    const ParseOptions& options_;
    Document document_;
    std::vector<std::size_t> open_;  // indices of the open elements, the root first
    std::uint64_t counted_ = 1;      // nodes and attributes so far, the root included
    // Lookups only: views of the strings in document_.namespaces_.
    std::unordered_set<std::string_view> interned_;
    std::string_view last_interned_;
    // Per stand-in index: the interned long URI, once it has been used.
    std::vector<std::optional<std::string_view>> stand_in_interned_;
    bool open_text_ = false;         // the last node is a text node still growing
    std::optional<std::string> error_;
    std::optional<std::size_t> error_index_;  // where our own error was raised
    XML_Parser parser_ = nullptr;
    ShortenedText* shortened_ = nullptr;
    bool stand_ins_failed_ = false;
    std::size_t tag_begin_ = SIZE_MAX;  // the start tag whose declarations are being confirmed
    std::size_t next_region_ = 0;
};

Expected<Document, std::string> Document::parse(std::string_view text, const ParseOptions& options) {
    try {
        if (options.namespace_stand_in_length != 0) {
            if (std::optional<ShortenedText> shortened =
                    shorten_long_namespace_uris(text, options.namespace_stand_in_length)) {
                Builder builder(text, options, &*shortened);
                auto result = builder.run();
                if (!builder.stand_ins_failed()) return result;
            }
        }
        Builder builder(text, options);
        return builder.run();
    } catch (const std::bad_alloc&) {
        return unexpected(std::string("out of memory"));
    }
}

}  // namespace vornel::xml
