// The qpdf adapter: the only file that includes qpdf. Every qpdf exception ends here, as an
// error text or an empty result; qpdf's warnings are suppressed.
#include "core/pdf/native/doc.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdlib>
#include <exception>
#include <system_error>

namespace vornelok::pdf::native {
namespace {

const Object kNull{};

// Collects piped data and refuses to grow past the cap.
class Capped final : public Pipeline {
public:
    struct Exceeded : std::exception {};
    Capped() : Pipeline("capped", nullptr) {}
    void write(unsigned char const* data, size_t len) override {
        if (out.size() + len > kMaxDecodedStream) throw Exceeded{};
        out.append(reinterpret_cast<const char*>(data), len);
    }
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
        for (auto& [key, value] : dict_handle.getDictAsMap())
            if (!value.isNull()) entries.emplace(key.substr(1), convert(value, false));
        o.kind = h.isStream() ? Object::Kind::stream : Object::Kind::dict;
        o.dict = std::make_shared<const Dict>(std::move(entries));
        if (h.isStream()) o.ref = ref_of(h.getObjGen());
    }
    return o;
}

class Collect final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit Collect(std::size_t limit) : limit_(limit) {}
    void handleObject(QPDFObjectHandle h) override {
        if (h.isOperator()) {
            ops.push_back(Operation{h.getOperatorValue(), std::move(operands)});
            operands.clear();
            if (ops.size() >= limit_) terminateParsing();
        } else if (!h.isInlineImage()) {
            if (operands.size() == kMaxOperands) operands.pop_back();
            operands.push_back(convert(h, true));
        }
    }
    void handleEOF() override {}
    std::vector<Operation> ops;
    std::vector<Object> operands;

private:
    std::size_t limit_;
};

}  // namespace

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
    mutable std::map<Ref, Object> resolved;  // the document never changes, so neither do objects

    QPDFObjectHandle object(Ref r) const {
        return const_cast<QPDF&>(qpdf).getObject(static_cast<int>(r.num), r.gen);
    }
};

Doc::Doc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Doc::Doc(Doc&&) noexcept = default;
Doc& Doc::operator=(Doc&&) noexcept = default;
Doc::~Doc() = default;

Result<Doc> Doc::open(const std::filesystem::path& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec) return fail("{}", ec.message());
    if (!std::filesystem::is_regular_file(status)) return fail("это не файл");
    auto impl = std::make_unique<Impl>();
    try {
        impl->qpdf.setSuppressWarnings(true);
        impl->qpdf.processFile(file.c_str());
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
    return Doc(std::move(impl));
}

Result<Doc> Doc::from_bytes(std::string bytes) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    try {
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
        Capped out;
        helper.pipeContents(&out);
        return std::move(out.out);
    } catch (...) {
        return {};
    }
}

Object Doc::deref(const Object& object) const {
    if (!object.is(Object::Kind::ref)) return object;
    auto known = impl_->resolved.find(object.ref);
    if (known != impl_->resolved.end()) return known->second;
    try {
        auto value = convert(impl_->object(object.ref), true);
        impl_->resolved.emplace(object.ref, value);
        return value;
    } catch (...) {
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
        auto buffer = h.getRawStreamData();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (...) {
        return std::nullopt;
    }
}

Result<std::vector<Operation>> operations(std::string_view content, std::size_t limit) {
    try {
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        auto stream = QPDFObjectHandle::newStream(&scratch, std::string(content));
        Collect collect(limit);
        QPDFObjectHandle::parseContentStream(stream, &collect);
        return std::move(collect.ops);
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
}

}  // namespace vornelok::pdf::native
