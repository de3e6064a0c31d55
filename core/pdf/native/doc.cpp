// The qpdf adapter: the only file that includes qpdf. Every qpdf exception ends here, as an
// error text or an empty result; qpdf's warnings are suppressed.
#include "core/pdf/native/doc.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vornelok::pdf::native {
namespace {

// Object::get returns a reference to this when it finds nothing, so it has to be a lasting object
// and not a temporary.
const Object kNull{};

// Collects piped data and refuses to grow past the cap.
class Capped final : public Pipeline {
public:
    // Going past the cap ends the whole read with an empty result, not a shortened one:
    // page_content gives an empty string and decoded gives nullopt.
    struct Exceeded : std::exception {};
    Capped() : Pipeline("capped", nullptr) {}
    void write(unsigned char const* data, size_t len) override {
        // Checked before appending, so out never holds more than kMaxDecodedStream bytes.
        if (out.size() + len > kMaxDecodedStream) throw Exceeded{};
        out.append(reinterpret_cast<const char*>(data), len);
    }
    // write holds nothing back, so there is nothing to flush.
    void finish() override {}
    std::string out;
};

Ref ref_of(QPDFObjGen og) {
    return Ref{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())};
}

float real_of(QPDFObjectHandle& h) {
    // Reals are 32-bit: reading the text as a float keeps values like 2.15 as the file means them.
    auto text = h.getRealValue();
    return std::strtof(text.c_str(), nullptr);
}

// The value of `h`; nested indirect objects stay references.
Object convert(QPDFObjectHandle h, bool top) {
    Object o;
    // Stopping at indirect objects also ends cycles, such as a page whose Parent lists the page
    // again. top exempts the object that was asked for, which is usually indirect itself.
    if (!top && h.isIndirect()) {
        o.kind = Object::Kind::ref;
        o.ref = ref_of(h.getObjGen());
        return o;
    }
    if (h.isBool()) {
        o.kind = Object::Kind::boolean;
        o.boolean = h.getBoolValue();
    } else if (h.isInteger()) {
        o.kind = Object::Kind::integer;
        o.integer = h.getIntValue();
    } else if (h.isReal()) {
        o.kind = Object::Kind::real;
        o.real = real_of(h);
    } else if (h.isName()) {
        o.kind = Object::Kind::name;
        // qpdf's names carry their leading slash, which is dropped here and for dictionary keys
        // below, so lookups use "Font" and not "/Font".
        o.bytes = h.getName().substr(1);
    } else if (h.isString()) {
        o.kind = Object::Kind::string;
        o.bytes = h.getStringValue();
    } else if (h.isArray()) {
        Array items;
        for (auto& item : h.getArrayAsVector()) items.push_back(convert(item, false));
        o.kind = Object::Kind::array;
        o.array = std::make_shared<const Array>(std::move(items));
    } else if (h.isDictionary() || h.isStream()) {
        auto dict_handle = h.isStream() ? h.getDict() : h;
        Dict entries;
        // Null values are left out, so to get a null entry looks the same as a missing one.
        for (auto& [key, value] : dict_handle.getDictAsMap())
            if (!value.isNull()) entries.emplace(key.substr(1), convert(value, false));
        o.kind = h.isStream() ? Object::Kind::stream : Object::Kind::dict;
        o.dict = std::make_shared<const Dict>(std::move(entries));
        // A stream's data is not copied into the Object; decoded and raw find it again through
        // this reference.
        if (h.isStream()) o.ref = ref_of(h.getObjGen());
    }
    return o;
}

// Builds content-stream operations straight from qpdf's tokens: far cheaper than creating a
// qpdf object for every operand, and it behaves as qpdf's own content parser does (stray
// closing brackets and braces read as null, an integer that overflows fails the stream).
class ContentParser {
public:
    // Nothing is copied: buffer_ points into content, which must outlive the parser. The cast is
    // there because Buffer takes a non-const pointer.
    ContentParser(std::string_view content, std::size_t limit)
        : buffer_(reinterpret_cast<unsigned char*>(const_cast<char*>(content.data())), content.size()),
          input_(std::make_shared<BufferInputSource>("content", &buffer_)),
          limit_(limit) {
        // Makes the end of the input a token of its own, tt_eof, instead of an error.
        tokenizer_.allowEOF();
    }

    Result<std::vector<Operation>> run() {
        // The limit counts operations, not tokens. Operands at the end with no operator after them
        // are dropped.
        while (ops_.size() < limit_) {
            // The last argument lets malformed tokens come back as tt_bad instead of throwing.
            auto token = tokenizer_.readToken(input_, "content", true);
            auto type = token.getType();
            if (type == QPDFTokenizer::tt_eof) break;
            if (type == QPDFTokenizer::tt_word) {
                if (!frames_.empty()) continue;  // operators only count outside arrays and dictionaries
                operation(token.getValue());
                if (token.getValue() == "ID") skip_inline_image();
                continue;
            }
            if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) {
                frames_.push_back({type == QPDFTokenizer::tt_dict_open, {}});
                continue;
            }
            // A closing bracket counts only if it matches the innermost open frame. Otherwise it
            // falls through to scalar and becomes a null value: [ 1 >> 2 ] gives an array of 1,
            // null and 2.
            if ((type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) && !frames_.empty() &&
                frames_.back().dict == (type == QPDFTokenizer::tt_dict_close)) {
                // The frame comes off the stack before its value is added, so the value lands in
                // the enclosing array or dictionary, or among the operands if there is none.
                auto frame = std::move(frames_.back());
                frames_.pop_back();
                add(frame.dict ? dictionary(std::move(frame.items)) : Object::make_array(std::move(frame.items)));
                continue;
            }
            auto value = scalar(token);
            // An overflowing integer gives up the operations already collected as well; the caller
            // gets the error alone.
            if (!value) return std::unexpected(value.error());
            if (type != QPDFTokenizer::tt_bad && type != QPDFTokenizer::tt_space && type != QPDFTokenizer::tt_comment)
                add(std::move(*value));
        }
        return std::move(ops_);
    }

private:
    // An array or dictionary still open; the last one in frames_ is the innermost. For a
    // dictionary, items holds keys and values in turn until it closes.
    struct Frame {
        bool dict;
        std::vector<Object> items;
    };

    void operation(const std::string& op) {
        ops_.push_back(Operation{op, std::move(operands_)});
        operands_.clear();
    }

    void add(Object value) {
        if (!frames_.empty()) {
            frames_.back().items.push_back(std::move(value));
            return;
        }
        // When the list is full the newest operand replaces the last one. The first ones stay in
        // place, and the back is still the operand nearest the operator, where the text operators
        // look for their string.
        if (operands_.size() == kMaxOperands) operands_.pop_back();
        operands_.push_back(std::move(value));
    }

    // Reads the image data as a single token and drops it. Otherwise bytes that happen to spell
    // operators, such as (B) Tj, would be run as content.
    void skip_inline_image() {
        // The image data follows one white-space byte after ID and runs up to EI.
        if (static_cast<std::size_t>(input_->tell()) >= buffer_.getSize()) return;
        input_->seek(input_->tell() + 1, SEEK_SET);
        tokenizer_.expectInlineImage(input_);
        tokenizer_.readToken(input_, "content", true);
    }

    static Object dictionary(std::vector<Object> items) {
        Dict entries;
        // Items are taken in pairs. A last key without a value is dropped, as is a pair that does
        // not start with a name; for a repeated key the last value wins, so /A 1 /A 2 gives 2.
        for (std::size_t i = 0; i + 1 < items.size(); i += 2)
            if (items[i].is(Object::Kind::name)) entries.insert_or_assign(items[i].bytes, std::move(items[i + 1]));
        return Object::make_dict(std::move(entries));
    }

    static Result<Object> scalar(const QPDFTokenizer::Token& token) {
        Object o;
        const auto& value = token.getValue();
        switch (token.getType()) {
        case QPDFTokenizer::tt_integer: {
            // On overflow strtoll returns the nearest limit, which is also a valid value, so errno
            // has to tell them apart. Success leaves errno as it was, hence the reset.
            errno = 0;
            char* end = nullptr;
            long long v = std::strtoll(value.c_str(), &end, 10);
            if (errno == ERANGE) return fail("переполнение числа {}", value);
            o.kind = Object::Kind::integer;
            o.integer = v;
            break;
        }
        case QPDFTokenizer::tt_real:
            o.kind = Object::Kind::real;
            // The same 32-bit reading as in real_of, so a number has one value whether it comes
            // from an object or from content.
            o.real = std::strtof(value.c_str(), nullptr);
            break;
        case QPDFTokenizer::tt_name:
            o.kind = Object::Kind::name;
            // The tokenizer has already decoded escapes, so /F#31 arrives as /F1 and only the
            // slash has to go.
            o.bytes = value.substr(1);
            break;
        case QPDFTokenizer::tt_string:
            o.kind = Object::Kind::string;
            o.bytes = value;
            break;
        case QPDFTokenizer::tt_bool:
            o.kind = Object::Kind::boolean;
            o.boolean = value == "true";
            break;
        default:
            break;
        }
        return o;
    }

    // Must stay declared before input_, which is built from its address and destroyed before it.
    Buffer buffer_;
    std::shared_ptr<InputSource> input_;
    QPDFTokenizer tokenizer_;
    std::size_t limit_;
    std::vector<Operation> ops_;
    std::vector<Object> operands_;
    std::vector<Frame> frames_;
};

}  // namespace

// Never fails: a missing key, or an object without a dictionary, gives the null object, so callers
// can test the kind at once. A value that is a reference is returned as one and still needs deref.
// The result points into this object's dictionary and lasts only as long as that does.
const Object& Object::get(std::string_view key) const {
    const auto* d = as_dict();
    if (!d) return kNull;
    auto it = d->find(key);
    return it == d->end() ? kNull : it->second;
}

Object Object::name(std::string n) {
    Object o;
    o.kind = Kind::name;
    o.bytes = std::move(n);
    return o;
}

Object Object::string(std::string b) {
    Object o;
    o.kind = Kind::string;
    o.bytes = std::move(b);
    return o;
}

Object Object::number(std::int64_t v) {
    Object o;
    o.kind = Kind::integer;
    o.integer = v;
    return o;
}

Object Object::make_array(Array items) {
    Object o;
    o.kind = Kind::array;
    // The items sit behind a shared pointer to const, so copies of the Object share them cheaply
    // and cannot change them.
    o.array = std::make_shared<const Array>(std::move(items));
    return o;
}

Object Object::make_dict(Dict entries) {
    Object o;
    o.kind = Kind::dict;
    o.dict = std::make_shared<const Dict>(std::move(entries));
    return o;
}

struct Doc::Impl {
    QPDF qpdf;
    std::string bytes;  // the file for documents read from memory; qpdf reads it in place
    // deref fills this although it is const, and without a lock, so one Doc must not be used from
    // several threads at once.
    mutable std::map<Ref, Object> resolved;  // the document never changes, so neither do objects

    QPDFObjectHandle object(Ref r) const {
        // getObject is not const in qpdf; the cast lets the reading methods of Doc be const.
        return const_cast<QPDF&>(qpdf).getObject(static_cast<int>(r.num), r.gen);
    }
};

// Moving a Doc moves just this pointer. Impl stays where it is, so the address of bytes that qpdf
// holds remains valid, even for a short string stored inside the std::string itself.
Doc::Doc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Doc::Doc(Doc&&) noexcept = default;
Doc& Doc::operator=(Doc&&) noexcept = default;
// Defaulted here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
Doc::~Doc() = default;

Result<Doc> Doc::open(const std::filesystem::path& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec) return fail("{}", ec.message());
    if (!std::filesystem::is_regular_file(status)) return fail("это не файл");
    // Read whole: statements are small, and qpdf reads far faster from memory than by seeking.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that could not be opened reads as empty without setting bad, so is_open is tested
    // too.
    if (in.bad() || !in.is_open()) return fail("файл не читается");
    return from_bytes(std::move(bytes));
}

Result<Doc> Doc::from_bytes(std::string bytes) {
    auto impl = std::make_unique<Impl>();
    // The bytes must be in their final place before qpdf is given their address below.
    impl->bytes = std::move(bytes);
    try {
        // Set before processing, since a damaged file can already cause warnings there.
        impl->qpdf.setSuppressWarnings(true);
        impl->qpdf.processMemoryFile("память", impl->bytes.data(), impl->bytes.size());
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
    return Doc(std::move(impl));
}

Result<std::vector<Ref>> Doc::pages() const {
    try {
        std::vector<Ref> refs;
        for (const auto& page : impl_->qpdf.getAllPages()) refs.push_back(ref_of(page.getObjGen()));
        return refs;
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
}

Result<Object> Doc::page_dict(Ref page) const {
    try {
        auto h = impl_->object(page);
        if (!h.isDictionary()) return fail("объект {} {} не словарь", page.num, page.gen);
        return convert(h, true);
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
}

std::string Doc::page_content(Ref page) const {
    try {
        QPDFPageObjectHelper helper(impl_->object(page));
        // When Contents is an array, pipeContents joins its streams, so operands and operators
        // split between two of them still meet.
        Capped out;
        helper.pipeContents(&out);
        return std::move(out.out);
    } catch (...) {
        // A failure looks the same as a page without content; whatever was read before it is
        // dropped.
        return {};
    }
}

Object Doc::deref(const Object& object) const {
    // Values that are not references come back unchanged, so callers need not check first.
    if (!object.is(Object::Kind::ref)) return object;
    auto known = impl_->resolved.find(object.ref);
    if (known != impl_->resolved.end()) return known->second;
    try {
        auto value = convert(impl_->object(object.ref), true);
        impl_->resolved.emplace(object.ref, value);
        return value;
    } catch (...) {
        // The reference itself is returned and not cached. The caller's test for a dictionary,
        // array or stream then fails, as it would for a value of the wrong kind.
        return object;
    }
}

std::optional<std::string> Doc::decoded(const Object& stream) const {
    if (!stream.is(Object::Kind::stream)) return std::nullopt;
    try {
        auto h = impl_->object(stream.ref);
        if (!h.isStream()) return std::nullopt;
        Capped out;
        bool attempted = false;
        // This level undoes general-purpose filters such as Flate and LZW but leaves image codecs
        // such as DCT alone. The last two arguments silence warnings and say that no retry
        // follows.
        if (!h.pipeStreamData(&out, &attempted, 0, qpdf_dl_generalized, true, false)) return std::nullopt;
        return std::move(out.out);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> Doc::raw(const Object& stream) const {
    if (!stream.is(Object::Kind::stream)) return std::nullopt;
    try {
        auto h = impl_->object(stream.ref);
        if (!h.isStream()) return std::nullopt;
        // The filters are not undone here. Page::form falls back on these bytes when decoded gives
        // nothing.
        auto buffer = h.getRawStreamData();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (...) {
        return std::nullopt;
    }
}

Result<std::vector<Operation>> operations(std::string_view content, std::size_t limit) {
    try {
        // Reaching the limit is not an error: the operations read so far are returned. Exceptions
        // from the tokenizer become an error, without a partial list.
        return ContentParser(content, limit).run();
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
}

}  // namespace vornelok::pdf::native
