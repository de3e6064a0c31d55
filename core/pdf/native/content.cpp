/*
 * Executes content operations for one page. run parses the bytes and hands them to execute, which
 * keeps the matrices and text state, calls show for strings and form for nested streams; form
 * calls execute again one level deeper with the combined matrix. Glyphs, cached fonts, parsed
 * forms and the work counters belong to the Page and are shared by the whole nesting, while the
 * state and the q stack start afresh in each execute.
 */
#include "core/pdf/native/content.hpp"

#include <cmath>
#include <string>

#include "core/pdf/native/unicode.hpp"

namespace vornelok::pdf::native::content {
namespace {

using Kind = Object::Kind;

constexpr double kBreakAdjustment = -250;  // a TJ number below this separates words
constexpr std::uint32_t kSpaceCode = 32;

// A missing or non-numeric operand counts as 0, so Tz without an operand sets the scale to 0 and
// glyphs get no width.
double number(const std::vector<Object>& operands, std::size_t k) {
    if (k >= operands.size()) return 0;
    return font::num(operands[k]).value_or(0);
}

M translate(double tx, double ty) { return M{1, 0, 0, 1, tx, ty}; }

}  // namespace

M M::of(const std::vector<Object>& objects) {
    double v[6];
    std::size_t n = 0;
    for (const auto& o : objects)
        if (auto x = font::num(o)) {
            // Non-numbers are passed over, not counted, so 1 0 /x 0 1 100 0 still moves by 100. A
            // seventh number returns here, before v could be written past its end.
            if (n == 6) return M{};
            v[n++] = *x;
        }
    if (n != 6) return M{};
    return M{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Points act as row vectors, so p applies first and q second: a scale by 2 times a move by 10
// sends x to 2x + 10.
M M::mul(const M& p, const M& q) {
    return M{p.a * q.a + p.b * q.c,       p.a * q.b + p.b * q.d,       p.c * q.a + p.d * q.c,
             p.c * q.b + p.d * q.d,       p.e * q.a + p.f * q.c + q.e, p.e * q.b + p.f * q.d + q.f};
}

// An empty entry is a break between words; it counts towards kMaxPageGlyphs as a glyph does.
void Page::mark() { glyphs.emplace_back(std::nullopt); }

void Page::run(std::string_view content, const std::optional<Object>& resources, const M& ctm, unsigned depth) {
    if (exhausted()) return;
    // Asks for one operation more than the budget has left, so that execute can step over the
    // limit and exhausted() turns true. The check above keeps the subtraction from wrapping.
    auto ops = operations(content, kMaxPageOperations - operations_ + 1);
    if (!ops) return;
    execute(*ops, resources, ctm, depth);
}

std::shared_ptr<const Font> Page::select(const Object& name, const std::optional<Object>& resources) {
    if (!name.is(Kind::name) || !resources) return nullptr;
    auto fonts = font::dict(doc_, *resources, "Font");
    if (!fonts) return nullptr;
    const auto* entries = fonts->as_dict();
    auto it = entries->find(name.bytes);
    if (it == entries->end()) return nullptr;
    const Object& entry = it->second;
    std::optional<Ref> key;
    // The reference is the cache key, so a font written directly into the resources has none and
    // is loaded again at each Tf.
    if (entry.is(Kind::ref) && entry.ref != Ref{}) key = entry.ref;
    if (key)
        if (auto cached = fonts_.find(*key); cached != fonts_.end()) return cached->second;
    auto dict = doc_.deref(entry);
    if (!dict.as_dict()) return nullptr;
    auto loaded = std::make_shared<const Font>(Font::load(doc_, dict));
    if (key) fonts_.emplace(*key, loaded);
    return loaded;
}

void Page::show(const State& s, M& tm, std::string_view bytes) {
    // Without a font the text matrix stays put as well, whereas numbers in a TJ array still move
    // it.
    if (!s.font) return;
    for (const auto& item : s.font->decode(bytes)) {
        if (exhausted()) return;
        M trm = M::mul(M::mul(M{s.size * s.scale, 0, 0, s.size, 0, s.rise}, tm), s.ctm);
        // hx and h are the lengths of the transformed x and y axes, so turned text still gets an
        // upright box: under 0 1 -1 0 a glyph 5 wide spans 5 in x.
        double hx = std::sqrt(trm.a * trm.a + trm.b * trm.b), h = std::sqrt(trm.c * trm.c + trm.d * trm.d);
        if (unicode::blank(item.text)) {
            mark();
        } else {
            glyphs.emplace_back(assemble::Glyph{item.text, trm.e, trm.e + hx * item.width / 1000,
                                                trm.f + s.font->descent * h / 1000,
                                                trm.f + s.font->ascent * h / 1000});
        }
        // Word spacing belongs to the one-byte code 32; a two-byte 0020 gets none.
        double w = (item.code == kSpaceCode && item.bytes == 1) ? s.word_spacing : 0;
        double tx = (item.width / 1000 * s.size + s.char_spacing + w) * s.scale;
        // The advance goes on the left, so it is measured in text space and then scaled and turned
        // by tm.
        tm = M::mul(translate(tx, 0), tm);
    }
}

void Page::form(const Object& name, const std::optional<Object>& resources, const M& ctm, unsigned depth) {
    // Depths 0 to 7 pass, so a form that draws itself runs eight times; form_runs_ bounds forms
    // that draw others many times per level.
    if (depth > kMaxFormDepth || !resources || !name.is(Kind::name) || form_runs_ >= kMaxPageForms) return;
    auto xobjects = font::dict(doc_, *resources, "XObject");
    if (!xobjects) return;
    auto stream = doc_.deref(xobjects->get(name.bytes));
    if (!stream.is(Kind::stream)) return;
    const auto& subtype = stream.get("Subtype");
    if (!subtype.is(Kind::name) || subtype.bytes != "Form") return;
    auto matrix = doc_.deref(stream.get("Matrix"));
    M form_matrix = matrix.is(Kind::array) ? M::of(*matrix.array) : M{};
    auto cached = forms_.find(stream.ref);
    if (cached == forms_.end()) {
        auto bytes = doc_.decoded(stream);
        if (!bytes) bytes = doc_.raw(stream);
        // The list is reused by later runs, so it is parsed to the full budget, not to what is
        // left now. Content that fails to parse is cached as an empty list and not tried again.
        auto ops = operations(bytes.value_or(std::string()), kMaxPageOperations + 1);
        cached = forms_.emplace(stream.ref, std::make_shared<const std::vector<Operation>>(
                                                ops ? std::move(*ops) : std::vector<Operation>{})).first;
    }
    ++form_runs_;
    auto own = font::dict(doc_, stream, "Resources");
    auto ops = cached->second;  // keeps the operations alive while the form runs
    // A form's own resources replace the caller's entirely. Its matrix applies before ctm.
    execute(*ops, own ? own : resources, M::mul(form_matrix, ctm), depth + 1);
}

void Page::execute(const std::vector<Operation>& ops, const std::optional<Object>& resources, const M& ctm,
                   unsigned depth) {
    // Apart from ctm the state starts at its defaults, so a form that sets no font shows no text.
    State s;
    s.ctm = ctm;
    // tm advances with the glyphs; tlm keeps the line start from which Td, TD, T* and the quote
    // operators measure. Neither is part of State, so Q does not undo a Td.
    M tm, tlm;
    std::vector<State> saved;
    auto next_line = [&](double tx, double ty) {
        tlm = M::mul(translate(tx, ty), tlm);
        tm = tlm;
    };
    auto show_last = [&](const std::vector<Object>& operands) {
        if (!operands.empty() && operands.back().is(Kind::string)) show(s, tm, operands.back().bytes);
    };
    for (const auto& [op, operands] : ops) {
        // Counted before the operator is looked at, so ignored operators use up the budget too.
        if (++operations_ > kMaxPageOperations || exhausted()) return;
        if (op == "Tj") {
            show_last(operands);
        } else if (op == "TJ") {
            if (operands.empty() || !operands[0].is(Kind::array)) continue;
            for (const auto& element : *operands[0].array) {
                if (element.is(Kind::string)) {
                    show(s, tm, element.bytes);
                    continue;
                }
                double n = font::num(element).value_or(0);
                // Negative numbers move forward: -250 at size 10 and scale 1 advances 2.5.
                tm = M::mul(translate(-n / 1000 * s.size * s.scale, 0), tm);
                if (n < kBreakAdjustment) mark();
            }
        } else if (op == "Td") {
            next_line(number(operands, 0), number(operands, 1));
        } else if (op == "TD") {
            s.leading = -number(operands, 1);
            next_line(number(operands, 0), number(operands, 1));
        } else if (op == "Tm") {
            tm = tlm = M::of(operands);
        } else if (op == "T*") {
            next_line(0, -s.leading);
        } else if (op == "'") {
            next_line(0, -s.leading);
            show_last(operands);
        } else if (op == "\"") {
            s.word_spacing = number(operands, 0);
            s.char_spacing = number(operands, 1);
            next_line(0, -s.leading);
            show_last(operands);
        } else if (op == "BT") {
            tm = tlm = M{};
        } else if (op == "Tf") {
            // A name that cannot be resolved clears the font, so text stays hidden until a later
            // Tf finds one.
            s.font = select(operands.empty() ? Object{} : operands[0], resources);
            s.size = number(operands, 1);
        } else if (op == "Tc") {
            s.char_spacing = number(operands, 0);
        } else if (op == "Tw") {
            s.word_spacing = number(operands, 0);
        } else if (op == "Tz") {
            s.scale = number(operands, 0) / 100;
        } else if (op == "TL") {
            s.leading = number(operands, 0);
        } else if (op == "Ts") {
            s.rise = number(operands, 0);
        } else if (op == "q") {
            saved.push_back(s);
        } else if (op == "Q") {
            if (!saved.empty()) {
                s = std::move(saved.back());
                saved.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix goes first, so it works in the coordinates already set: after a scale
            // by 2, a move by 10 shifts text by 20.
            s.ctm = M::mul(M::of(operands), s.ctm);
        } else if (op == "Do") {
            form(operands.empty() ? Object{} : operands[0], resources, s.ctm, depth);
        }
    }
}

}  // namespace vornelok::pdf::native::content
