// The PDF object-model reader: loads a document, lists its pages, follows references, decodes
// streams and splits content streams into operations. Everything above it (fonts, character
// maps, text positioning, lines) is ours; this is the one place that talks to qpdf, so its
// objects arrive here as plain values and its exceptions as error texts or empty results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vornelok::pdf::native {

// An indirect object's identity: object number and generation.
struct Ref {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    bool operator==(const Ref&) const = default;
    auto operator<=>(const Ref&) const = default;
};

struct Object;
using Array = std::vector<Object>;
using Dict = std::map<std::string, Object, std::less<>>;

// One PDF object. Arrays and dictionaries hold their direct contents; an entry that is an
// indirect object stays a `ref` until it is dereferenced through the document. A stream is
// its dictionary plus the `ref` under which its data is read.
struct Object {
    enum class Kind { null, boolean, integer, real, name, string, array, dict, stream, ref };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    float real = 0;                    // PDF reals are 32-bit
    std::string bytes;                 // a name without its slash, or a string's bytes
    std::shared_ptr<const Array> array;
    std::shared_ptr<const Dict> dict;  // for dictionaries and streams
    Ref ref;                           // for references and streams

    bool is(Kind k) const { return kind == k; }
    // The dictionary of a dictionary or of a stream, else none.
    const Dict* as_dict() const { return (kind == Kind::dict || kind == Kind::stream) ? dict.get() : nullptr; }
    // The entry under `key` of a dictionary or stream; null when absent or not a dictionary.
    const Object& get(std::string_view key) const;

    static Object name(std::string n);
    static Object string(std::string b);
    static Object number(std::int64_t v);
    static Object make_array(Array items);
    static Object make_dict(Dict entries);
};

// One content-stream operation: the operator name and its operands in order.
struct Operation {
    std::string op;
    std::vector<Object> operands;
};

// Decoded streams larger than this are treated as undecodable, so that a compressed bomb
// cannot exhaust memory.
inline constexpr std::size_t kMaxDecodedStream = 64u << 20;

class Doc {
public:
    // The error text is the reader's own; callers add the path.
    static Result<Doc> open(const std::filesystem::path& file);
    static Result<Doc> from_bytes(std::string bytes);
    Doc(Doc&&) noexcept;
    Doc& operator=(Doc&&) noexcept;
    ~Doc();

    // The page objects in page order.
    Result<std::vector<Ref>> pages() const;
    // The page's own dictionary; an error text when it is not one.
    Result<Object> page_dict(Ref page) const;
    // All content streams of the page decoded and joined; empty when they cannot be read.
    std::string page_content(Ref page) const;
    // The object a reference points to; anything else, or a reference that cannot be
    // followed, unchanged.
    Object deref(const Object& object) const;
    // A stream's data with its filters decoded; none when decoding fails or exceeds the cap.
    std::optional<std::string> decoded(const Object& stream) const;
    // A stream's data as stored in the file.
    std::optional<std::string> raw(const Object& stream) const;

private:
    struct Impl;
    explicit Doc(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// An operation keeps at most this many operands: its first ones and its last. No operator
// reads more than six, and one with more behaves as with any other count above six.
inline constexpr std::size_t kMaxOperands = 16;

// Splits content bytes into operations, stopping after `limit` operations; an error text
// when they do not parse.
Result<std::vector<Operation>> operations(std::string_view content, std::size_t limit);

}  // namespace vornelok::pdf::native
