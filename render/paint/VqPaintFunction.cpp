/*
 * Turns PDF function objects into Function objects that can be evaluated any number of times.
 * LoadFunction hands the object to the recursive Load, which picks a class by FunctionType, or
 * wraps an array of one-output functions as a single function. A class's own Load checks the
 * dictionary, copies what it needs into members and sets inputs_, outputs_ and cost_; Eval then
 * works from those members and local buffers without going back to the core. The dictionary types
 * share LoadBounds, which has to run first because later checks use inputs_ and the Domain and
 * Range pairs. Eval clips its inputs to Domain before computing and its results to Range
 * afterwards. A failed load gives a null pointer.
 */
#include "render/paint/VqPaintFunction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/hft/CVqException.h"
#include "render/paint/VqPaintCos.h"

namespace vr {

namespace {

// A NaN passes both comparisons and comes back unchanged, which is why ClipIn and ClipOut test for
// finite values before calling this.
double Clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Domain and Range shared by every type.
class BaseFunction : public Function {
public:
    // Domain is mandatory and must hold whole low/high pairs; its pair count becomes inputs_.
    // Range may be absent, and then outputs_ is left alone for the caller to set or to refuse. A
    // Range of [0 1 0 1 0 1] gives three outputs.
    bool LoadBounds(CosObj dict, std::string* error)
    {
        if (!Numbers(Get(dict, "Domain"), &domain_, 2 * kMaxFunctionInputs) || domain_.empty() ||
            domain_.size() % 2) {
            *error = "function without a usable Domain";
            return false;
        }
        inputs_ = static_cast<int>(domain_.size() / 2);
        const CosObj range = Get(dict, "Range");
        if (!IsNull(range)) {
            if (!Numbers(range, &range_, 2 * kMaxFunctionOutputs) || range_.empty() || range_.size() % 2) {
                *error = "function with a bad Range";
                return false;
            }
            outputs_ = static_cast<int>(range_.size() / 2);
        }
        return true;
    }

protected:
    // A NaN or infinite input is replaced by the low end of its Domain pair, so no such value
    // reaches an interpolation, a power or a program. `x` needs room for inputs_ values.
    void ClipIn(const double* in, double* x) const
    {
        for (int i = 0; i < inputs_; ++i)
            x[i] = Clip(std::isfinite(in[i]) ? in[i] : domain_[2 * i], domain_[2 * i], domain_[2 * i + 1]);
    }
    void ClipOut(double* out) const
    {
        // The second condition matters when Range is absent or has fewer pairs than there are
        // outputs, as can happen where outputs_ is taken from C0: outputs without a pair stay
        // unclipped.
        for (int j = 0; j < outputs_ && 2 * j + 1 < static_cast<int>(range_.size()); ++j)
            out[j] = Clip(std::isfinite(out[j]) ? out[j] : range_[2 * j], range_[2 * j], range_[2 * j + 1]);
    }
    // Low/high pairs laid flat: pair i sits at 2 * i and 2 * i + 1. An empty range_ means the
    // dictionary had no Range.
    std::vector<double> domain_, range_;
};

// Type 0: samples on a grid, interpolated linearly in every dimension.
class SampledFunction : public BaseFunction {
public:
    // Reads the grid once and unpacks it into floats, so Eval does no bit handling. The limits on
    // inputs and sample count are checked before the data is read, which bounds both the memory
    // used here and the work of a later Eval.
    bool Load(CosObj stream, std::string* error)
    {
        if (!LoadBounds(stream, error))
            return false;
        // Range is the only source of the output count here, and the sample count depends on it.
        if (range_.empty()) {
            *error = "sampled function without Range";
            return false;
        }
        std::vector<double> size;
        if (inputs_ > kMaxSampledInputs) {
            *error = "sampled function of too many inputs";
            return false;
        }
        if (!Numbers(Get(stream, "Size"), &size, kMaxFunctionInputs) || static_cast<int>(size.size()) != inputs_) {
            *error = "sampled function with a bad Size";
            return false;
        }
        // Starts at outputs_ because a grid point stores one sample per output. Size [4 3] with
        // three outputs gives 3 * 4 * 3 = 36 samples.
        long total = outputs_;
        for (double s : size) {
            // Written as a negated range test so that a NaN is refused too. The product is tested
            // before total is updated, so total stays within kMaxSampledValues when the loop ends.
            if (!(s >= 1 && s <= kMaxSampledValues) || total * static_cast<long>(s) > kMaxSampledValues) {
                *error = "sampled function too large";
                return false;
            }
            size_.push_back(static_cast<int>(s));
            total *= static_cast<long>(s);
        }
        const int bps = IntOr(Get(stream, "BitsPerSample"), 0);
        if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 12 && bps != 16 && bps != 24 && bps != 32) {
            *error = "sampled function with bad BitsPerSample";
            return false;
        }
        // A missing or wrongly sized Encode is not an error: it falls back to mapping the Domain
        // onto the full grid, 0 to size - 1. The clear drops whatever the failed read may have
        // left behind.
        if (!Numbers(Get(stream, "Encode"), &encode_, 2 * kMaxFunctionInputs) ||
            static_cast<int>(encode_.size()) != 2 * inputs_) {
            encode_.clear();
            for (int s : size_) {
                encode_.push_back(0);
                encode_.push_back(s - 1);
            }
        }
        // Without a usable Decode the samples spread over Range, which is known to hold exactly
        // outputs_ pairs at this point.
        if (!Numbers(Get(stream, "Decode"), &decode_, 2 * kMaxFunctionOutputs) ||
            static_cast<int>(decode_.size()) != 2 * outputs_)
            decode_ = range_;
        std::vector<std::uint8_t> data;
        // Bits rounded up to whole bytes: 36 samples of 1 bit need (36 + 7) / 8 = 5 bytes.
        const std::size_t need = (static_cast<std::size_t>(total) * bps + 7) / 8;
        // A failed read is tolerated if it still delivered the bytes the grid needs; only a
        // failure with too little data ends the load.
        if (!ReadStream(stream, true, need, &data, error) && data.size() < need)
            return false;
        data.resize(need, 0);  // a short stream reads as zeros past its end
        samples_.resize(static_cast<std::size_t>(total));
        // Computed in floating point, so 32 bits work like the other depths. At 8 bits it is 255,
        // and dividing by it puts samples in 0 to 1, the scale Eval expects before it applies
        // Decode.
        const double maxValue = std::ldexp(1.0, bps) - 1;
        // Samples are packed high bit first with no padding between them or between grid rows. At
        // 12 bits, sample 1 starts at bit 12, taking the low half of byte 1 and then all of byte
        // 2.
        std::uint64_t bitPos = 0;
        for (long i = 0; i < total; ++i, bitPos += static_cast<unsigned>(bps)) {
            std::uint64_t v = 0;
            for (int b = 0; b < bps; ++b) {
                const std::uint64_t p = bitPos + static_cast<unsigned>(b);
                v = (v << 1) | ((data[p >> 3] >> (7 - (p & 7))) & 1u);
            }
            samples_[static_cast<std::size_t>(i)] = static_cast<float>(v / maxValue);
        }
        // Eval visits 2^inputs corners for each output, so two inputs and three outputs cost 12.
        cost_ = (1L << inputs_) * outputs_;
        return true;
    }

    // Finds the grid cell around the input, then blends the cell's corners, weighting each by its
    // closeness along every input. The blended value lies on the 0 to 1 sample scale until Decode
    // maps it to the output's units.
    void Eval(const double* in, double* out) const override
    {
        double x[kMaxFunctionInputs];
        ClipIn(in, x);
        int lo[kMaxFunctionInputs];
        double frac[kMaxFunctionInputs];
        // Turns an input into a lower grid index and a fraction towards the next. With Domain 0 to
        // 1, Encode 0 to 4 and five samples, x = 0.3 gives e = 1.2, so lo = 1 and frac = 0.2.
        for (int i = 0; i < inputs_; ++i) {
            const double d0 = domain_[2 * i], d1 = domain_[2 * i + 1];
            double e = encode_[2 * i];
            // A Domain pair of zero width would divide by zero; the low Encode value is used
            // instead.
            if (d1 != d0)
                e += (x[i] - d0) * (encode_[2 * i + 1] - encode_[2 * i]) / (d1 - d0);
            e = Clip(e, 0, size_[i] - 1);
            // Capped at size - 2 so that the upper neighbour exists. At the last of five samples e
            // = 4 gives lo = 3 and frac = 1, which still reads sample 4. A dimension with a single
            // sample uses index 0 and frac 0.
            lo[i] = std::min(static_cast<int>(e), std::max(0, size_[i] - 2));
            frac[i] = size_[i] > 1 ? e - lo[i] : 0;
        }
        for (int j = 0; j < outputs_; ++j) {
            double sum = 0;
            // Bit i of corner picks the lower or upper neighbour along input i, so counting
            // through the numbers visits each combination once.
            for (int corner = 0; corner < (1 << inputs_); ++corner) {
                double w = 1;
                long index = 0, stride = 1;
                for (int i = 0; i < inputs_; ++i) {
                    const bool up = (corner >> i) & 1;
                    w *= up ? frac[i] : 1 - frac[i];
                    // The first input varies fastest. With Size [4 3], grid point (2, 1) has index
                    // 2 + 1 * 4 = 6, and with three outputs its samples are 18 to 20.
                    index += (lo[i] + (up && size_[i] > 1 ? 1 : 0)) * stride;
                    stride *= size_[i];
                }
                if (w != 0)
                    sum += w * samples_[static_cast<std::size_t>(index * outputs_ + j)];
            }
            out[j] = decode_[2 * j] + sum * (decode_[2 * j + 1] - decode_[2 * j]);
        }
        ClipOut(out);
    }

private:
    std::vector<int> size_;
    std::vector<double> encode_, decode_;
    // Scaled to 0 to 1, with the outputs of one grid point next to each other. Float keeps a large
    // grid small, at the price of the lowest bits of 32-bit samples.
    std::vector<float> samples_;
};

// Type 2: C0 + x^N (C1 - C0).
class ExponentialFunction : public BaseFunction {
public:
    // C0 and C1 default to 0 and 1 when they can't be read as numbers, so with both absent the
    // function is x^N with one output. N has no fallback.
    bool Load(CosObj dict, std::string* error)
    {
        if (!LoadBounds(dict, error))
            return false;
        if (inputs_ != 1) {
            *error = "exponential function with more than one input";
            return false;
        }
        if (!Numbers(Get(dict, "C0"), &c0_, kMaxFunctionOutputs))
            c0_ = {0};
        if (!Numbers(Get(dict, "C1"), &c1_, kMaxFunctionOutputs))
            c1_ = {1};
        if (c0_.size() != c1_.size() || c0_.empty()) {
            *error = "exponential function with C0 and C1 of different sizes";
            return false;
        }
        if (!Number(Get(dict, "N"), &n_)) {
            *error = "exponential function without N";
            return false;
        }
        // Replaces the count LoadBounds took from Range: Eval writes one value per C0 entry.
        outputs_ = static_cast<int>(c0_.size());
        cost_ = outputs_;
        return true;
    }

    void Eval(const double* in, double* out) const override
    {
        double x = 0;
        ClipIn(in, &x);
        // Zero to a negative power would be infinite, so it is taken as 0, while zero to the power
        // 0 is 1. The finite test below catches the rest, such as a negative x with a fractional
        // N, which gives NaN.
        double p = x == 0 && n_ <= 0 ? (n_ == 0 ? 1 : 0) : std::pow(x, n_);
        if (!std::isfinite(p))
            p = 0;
        for (int j = 0; j < outputs_; ++j)
            out[j] = c0_[j] + p * (c1_[j] - c0_[j]);
        ClipOut(out);
    }

private:
    std::vector<double> c0_, c1_;
    double n_ = 1;
};

// Declared ahead because StitchingFunction loads its parts through it, while its definition needs
// the complete StitchingFunction.
FunctionPtr Load(CosObj obj, int depth, std::string* error);

// Type 3: one-input functions over the subdomains that Bounds cut.
class StitchingFunction : public BaseFunction {
public:
    // Takes the depth, unlike the other dictionary types, because its parts are functions
    // themselves and may nest further.
    bool Load(CosObj dict, int depth, std::string* error)
    {
        if (!LoadBounds(dict, error))
            return false;
        if (inputs_ != 1) {
            *error = "stitching function with more than one input";
            return false;
        }
        const CosObj list = Get(dict, "Functions");
        const int k = Length(list);
        if (k < 1 || k > 256) {
            *error = "stitching function with a bad Functions array";
            return false;
        }
        for (int i = 0; i < k; ++i) {
            // Qualified because a plain Load would find this class's member. Passing depth + 1
            // makes a function that lists itself run into kMaxFunctionDepth instead of recursing
            // without end.
            FunctionPtr f = vr::Load(At(list, i), depth + 1, error);
            if (!f)
                return false;
            // Parts must agree on their output count, since the input value decides which one
            // fills `out`.
            if (f->Inputs() != 1 || (i > 0 && f->Outputs() != parts_[0]->Outputs())) {
                *error = "stitching function with mismatched parts";
                return false;
            }
            parts_.push_back(std::move(f));
        }
        // k parts have k - 1 inner bounds and k Encode pairs. Eval indexes both arrays by part
        // number without further checks, so the exact sizes matter.
        if (!Numbers(Get(dict, "Bounds"), &bounds_, k) || static_cast<int>(bounds_.size()) != k - 1 ||
            !Numbers(Get(dict, "Encode"), &encode_, 2 * k) || static_cast<int>(encode_.size()) != 2 * k) {
            *error = "stitching function with bad Bounds or Encode";
            return false;
        }
        if (range_.empty())
            outputs_ = parts_[0]->Outputs();
        // Only one part runs per call, so the dearest one counts, plus one for choosing it.
        for (const FunctionPtr& f : parts_)
            cost_ = std::max(cost_, 1 + f->Cost());
        return true;
    }

    void Eval(const double* in, double* out) const override
    {
        double x = 0;
        ClipIn(in, &x);
        const int k = static_cast<int>(parts_.size());
        int i = 0;
        // A value equal to a bound belongs to the part above it: with Bounds [0.5], x = 0.5
        // selects part 1. Stopping at k - 1 gives the last part everything up to the end of the
        // Domain.
        while (i < k - 1 && x >= bounds_[i])
            ++i;
        const double lo = i == 0 ? domain_[0] : bounds_[i - 1];
        const double hi = i == k - 1 ? domain_[1] : bounds_[i];
        double e = encode_[2 * i];
        // Maps the subdomain onto the part's Encode pair. For the subdomain 0.5 to 1 with Encode 1
        // 0, x = 0.9 gives 1 + 0.4 * -1 / 0.5 = 0.2. A subdomain of zero width keeps the low
        // Encode value, avoiding a division by zero.
        if (hi != lo)
            e += (x - lo) * (encode_[2 * i + 1] - encode_[2 * i]) / (hi - lo);
        parts_[i]->Eval(&e, out);
        ClipOut(out);
    }

private:
    std::vector<FunctionPtr> parts_;
    std::vector<double> bounds_, encode_;
};

// Type 4: a PostScript calculator program, compiled to a flat list with
// jumps for `if` and `ifelse`.
class CalculatorFunction : public BaseFunction {
public:
    enum Op : std::uint8_t {
        Push, JumpIfFalse, Jump,
        Abs, Add, Atan, Ceiling, Cos, Cvi, Cvr, Div, Exp, Floor, Idiv, Ln, Log, Mod, Mul, Neg, Round, Sin, Sqrt,
        Sub, Truncate, And, Or, Not, Xor, Bitshift, Eq, Ge, Gt, Le, Lt, Ne, False, True, Copy, Dup, Exch,
        Index, Pop, Roll
    };

    // Compiles the text once, so that Eval runs a checked instruction list and never parses.
    // Compilation ends at the brace matching the first one; text after it is not looked at.
    bool Load(CosObj stream, std::string* error)
    {
        if (!LoadBounds(stream, error))
            return false;
        // The output count comes from Range alone, and Eval needs it to know how many stack values
        // to take.
        if (range_.empty()) {
            *error = "calculator function without Range";
            return false;
        }
        std::vector<std::uint8_t> text;
        if (!ReadStream(stream, true, static_cast<std::size_t>(kMaxCalculatorOps) * 8, &text, error))
            return false;
        src_ = std::string(text.begin(), text.end());
        pos_ = 0;
        Skip();
        if (pos_ >= src_.size() || src_[pos_] != '{') {
            *error = "calculator program does not start with a brace";
            return false;
        }
        ++pos_;
        if (!Block(0, error))
            return false;
        // Jumps only go forward, so the instruction count is an upper limit on the steps of one
        // run. An empty program still costs 1.
        cost_ = std::max<long>(1, static_cast<long>(code_.size()));
        return true;
    }

    // Inputs go onto the stack in order, the last one on top. If Run fails, the stack counts as
    // empty, so the outputs are 0 before Range clips them.
    void Eval(const double* in, double* out) const override
    {
        double x[kMaxFunctionInputs];
        ClipIn(in, x);
        Value stack[kMaxCalculatorStack];
        int sp = 0;
        for (int i = 0; i < inputs_; ++i)
            stack[sp++] = {x[i], false};
        if (!Run(stack, &sp))
            sp = 0;
        // The last Outputs() values are the results; missing ones read as 0.
        for (int j = 0; j < outputs_; ++j) {
            // With three outputs and five values left, positions 2 to 4 are read. With only two
            // left, the positions are -1, 0 and 1, so the first output is the missing one.
            const int at = sp - outputs_ + j;
            out[j] = at >= 0 ? stack[at].v : 0;
        }
        ClipOut(out);
    }

private:
    // The flag lets `not`, `and`, `or` and `xor` tell truth values from numbers, as both are held
    // as doubles.
    struct Value {
        double v;
        bool isBool;
    };
    struct Instr {
        Op op;
        // A jump target is an index into code_; a double holds it exactly at these program sizes.
        double value;  // Push: the operand; jumps: the target
    };

    // Moves past white space and comments, where a NUL counts as white space and a comment runs to
    // the end of its line. pos_ may end up at the end of the text, so callers test it before
    // reading.
    void Skip()
    {
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (c == '%') {
                while (pos_ < src_.size() && src_[pos_] != '\n' && src_[pos_] != '\r')
                    ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // Compiles up to the closing brace of the current block.
    bool Block(int depth, std::string* error)
    {
        // Blocks recurse on the native call stack, so the nesting is limited.
        if (depth > 64) {
            *error = "calculator program nested too deeply";
            return false;
        }
        for (;;) {
            Skip();
            if (pos_ >= src_.size()) {
                *error = "calculator program without its closing brace";
                return false;
            }
            // Tested before a closing brace is accepted as well, so a program that compiles holds
            // at most kMaxCalculatorOps instructions.
            if (static_cast<long>(code_.size()) > kMaxCalculatorOps) {
                *error = "calculator program too long";
                return false;
            }
            const char c = src_[pos_];
            if (c == '}') {
                ++pos_;
                return true;
            }
            if (c == '{') {
                // { a } if   |   { a } { b } ifelse
                ++pos_;
                // The operator follows its blocks in the text, so a conditional jump is emitted
                // first and its target filled in later. A program of `{ 1 } { 2 } ifelse` compiles
                // to 0 JumpIfFalse 3, 1 Push 1, 2 Jump 4, 3 Push 2. The condition itself is
                // already on the stack when the jump runs.
                const std::size_t test = code_.size();
                code_.push_back({JumpIfFalse, 0});
                if (!Block(depth + 1, error))
                    return false;
                Skip();
                if (pos_ < src_.size() && src_[pos_] == '{') {
                    ++pos_;
                    const std::size_t skip = code_.size();
                    code_.push_back({Jump, 0});
                    // Set after the Jump is added, so a false condition lands on the first
                    // instruction of the second block and not on the Jump that ends the first.
                    code_[test].value = static_cast<double>(code_.size());
                    if (!Block(depth + 1, error))
                        return false;
                    code_[skip].value = static_cast<double>(code_.size());
                    if (Word() != "ifelse") {
                        *error = "calculator program: ifelse expected";
                        return false;
                    }
                } else {
                    code_[test].value = static_cast<double>(code_.size());
                    if (Word() != "if") {
                        *error = "calculator program: if expected";
                        return false;
                    }
                }
                continue;
            }
            const std::string w = Word();
            if (w.empty()) {
                *error = "calculator program with a stray character";
                return false;
            }
            if ((w[0] >= '0' && w[0] <= '9') || w[0] == '-' || w[0] == '+' || w[0] == '.') {
                char* end = nullptr;
                const double v = std::strtod(w.c_str(), &end);
                // The whole word has to be a number: a lone `-` or `12abc` is refused here, as is
                // a value too large for a double.
                if (!end || *end != '\0' || !std::isfinite(v)) {
                    *error = "calculator program with a bad number";
                    return false;
                }
                code_.push_back({Push, v});
                continue;
            }
            static const struct {
                const char* name;
                Op op;
            } kOps[] = {{"abs", Abs},         {"add", Add},       {"atan", Atan},     {"ceiling", Ceiling},
                        {"cos", Cos},         {"cvi", Cvi},       {"cvr", Cvr},       {"div", Div},
                        {"exp", Exp},         {"floor", Floor},   {"idiv", Idiv},     {"ln", Ln},
                        {"log", Log},         {"mod", Mod},       {"mul", Mul},       {"neg", Neg},
                        {"round", Round},     {"sin", Sin},       {"sqrt", Sqrt},     {"sub", Sub},
                        {"truncate", Truncate}, {"and", And},     {"or", Or},         {"not", Not},
                        {"xor", Xor},         {"bitshift", Bitshift}, {"eq", Eq},     {"ge", Ge},
                        {"gt", Gt},           {"le", Le},         {"lt", Lt},         {"ne", Ne},
                        {"false", False},     {"true", True},     {"copy", Copy},     {"dup", Dup},
                        {"exch", Exch},       {"index", Index},   {"pop", Pop},       {"roll", Roll}};
            bool found = false;
            for (const auto& k : kOps) {
                if (w == k.name) {
                    code_.push_back({k.op, 0});
                    found = true;
                    break;
                }
            }
            if (!found) {
                *error = "calculator program with an unknown operator";
                return false;
            }
        }
    }

    // Stops before a brace or a comment as well as at white space, so `}if` reads correctly. The
    // result is empty at a brace or at the end of the text.
    std::string Word()
    {
        Skip();
        const std::size_t start = pos_;
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (c == '{' || c == '}' || c == '%' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
                c == '\0')
                break;
            ++pos_;
        }
        return src_.substr(start, pos_ - start);
    }

    // False on a stack error; the program is straight-line apart from
    // forward jumps, so it ends within its length.
    bool Run(Value* s, int* spOut) const
    {
        int sp = *spOut;
        // Operators call these before touching the stack, so a bad program makes Run return false
        // instead of reading or writing outside the array.
        const auto need = [&](int n) { return sp >= n; };
        const auto room = [&](int n) { return sp + n <= kMaxCalculatorStack; };
        const auto toInt = [](double v) -> long long {
            // Converting a double that doesn't fit the integer type is undefined, so values
            // outside the limit become 0, and so does NaN, which fails both comparisons. Integers
            // within the limit are exact in a double.
            if (!(v > -9.0e15 && v < 9.0e15))
                return 0;
            return static_cast<long long>(v);
        };
        for (std::size_t pc = 0; pc < code_.size(); ++pc) {
            const Instr& in = code_[pc];
            switch (in.op) {
            case Push:
                if (!room(1))
                    return false;
                s[sp++] = {in.value, false};
                break;
            case JumpIfFalse:
                if (!need(1))
                    return false;
                // The condition is popped whichever way the jump goes, and a plain number 0 counts
                // as false. The target is reduced by one because the loop's ++pc follows.
                if (s[--sp].v == 0)
                    pc = static_cast<std::size_t>(in.value) - 1;
                break;
            case Jump:
                pc = static_cast<std::size_t>(in.value) - 1;
                break;
            case True:
            case False:
                if (!room(1))
                    return false;
                s[sp++] = {in.op == True ? 1.0 : 0.0, true};
                break;
            case Abs: case Ceiling: case Cos: case Cvi: case Cvr: case Floor: case Ln: case Log:
            case Neg: case Round: case Sin: case Sqrt: case Truncate: case Not: {
                if (!need(1))
                    return false;
                Value& a = s[sp - 1];
                switch (in.op) {
                case Abs: a.v = std::fabs(a.v); break;
                case Ceiling: a.v = std::ceil(a.v); break;
                case Cos: a.v = std::cos(a.v * M_PI / 180); break;
                case Cvi: a.v = static_cast<double>(toInt(a.v)); break;
                case Cvr: break;
                case Floor: a.v = std::floor(a.v); break;
                case Ln: a.v = a.v > 0 ? std::log(a.v) : 0; break;
                case Log: a.v = a.v > 0 ? std::log10(a.v) : 0; break;
                case Neg: a.v = -a.v; break;
                // Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
                case Round: a.v = std::floor(a.v + 0.5); break;
                case Sin: a.v = std::sin(a.v * M_PI / 180); break;
                case Sqrt: a.v = a.v >= 0 ? std::sqrt(a.v) : 0; break;
                case Truncate: a.v = std::trunc(a.v); break;
                // Logical for a truth value, bitwise for a number: `5 not` gives -6.
                case Not: a.v = a.isBool ? (a.v == 0 ? 1 : 0) : static_cast<double>(~toInt(a.v)); break;
                default: break;
                }
                break;
            }
            case Dup:
                if (!need(1) || !room(1))
                    return false;
                s[sp] = s[sp - 1];
                ++sp;
                break;
            case Pop:
                if (!need(1))
                    return false;
                --sp;
                break;
            case Exch:
                if (!need(2))
                    return false;
                std::swap(s[sp - 1], s[sp - 2]);
                break;
            case Copy: {
                if (!need(1))
                    return false;
                const long long n = toInt(s[--sp].v);
                // The minimum keeps a huge count from wrapping when cast to int. Once need has
                // passed, n is no more than sp, so the plain cast in room is sound; the order of
                // the two tests matters.
                if (n < 0 || !need(static_cast<int>(std::min<long long>(n, kMaxCalculatorStack + 1))) ||
                    !room(static_cast<int>(n)))
                    return false;
                for (long long i = 0; i < n; ++i)
                    s[sp + i] = s[sp - n + i];
                sp += static_cast<int>(n);
                break;
            }
            case Index: {
                if (!need(1))
                    return false;
                const long long n = toInt(s[sp - 1].v);
                // The index still occupies the top slot, so only sp - 1 values lie below it. In `a
                // b c 1 index` sp is 4, and slot 3 is overwritten with slot 1, which is b.
                if (n < 0 || n >= sp - 1)
                    return false;
                s[sp - 1] = s[sp - 2 - n];
                break;
            }
            case Roll: {
                if (!need(2))
                    return false;
                long long j = toInt(s[--sp].v);
                const long long n = toInt(s[--sp].v);
                if (n < 0 || n > sp)
                    return false;
                if (n > 0) {
                    // Brings j into 0 to n - 1, so a negative roll becomes the equivalent positive
                    // one. `a b c 3 1 roll` gives c a b; with -1, j becomes 2 and the result is b
                    // c a.
                    j %= n;
                    if (j < 0)
                        j += n;
                    std::rotate(s + sp - n, s + sp - j, s + sp);
                }
                break;
            }
            // The remaining operators take two operands. The right one is popped and the result
            // overwrites the left one, so `5 3 sub` leaves 2.
            default: {
                if (!need(2))
                    return false;
                const Value b = s[--sp];
                Value& a = s[sp - 1];
                const bool boolean = a.isBool && b.isBool;
                switch (in.op) {
                case Add: a.v += b.v; break;
                case Sub: a.v -= b.v; break;
                case Mul: a.v *= b.v; break;
                case Div: a.v = b.v != 0 ? a.v / b.v : 0; break;
                // The divisor is tested after conversion, since 0.5 becomes 0. Division drops the
                // fraction, so -7 by 2 gives -3, and a remainder takes the sign of the left
                // operand, so -5 by 3 leaves -2.
                case Idiv: a.v = toInt(b.v) != 0 ? static_cast<double>(toInt(a.v) / toInt(b.v)) : 0; break;
                case Mod: a.v = toInt(b.v) != 0 ? static_cast<double>(toInt(a.v) % toInt(b.v)) : 0; break;
                case Atan: {
                    double d = std::atan2(a.v, b.v) * 180 / M_PI;
                    // atan2 gives angles from -180 to 180, moved here to 0 to 360: `-1 0 atan` is
                    // 270, not -90.
                    if (d < 0)
                        d += 360;
                    a.v = d;
                    break;
                }
                case Exp: a.v = std::pow(a.v, b.v); break;
                case And: a.v = static_cast<double>(toInt(a.v) & toInt(b.v)); break;
                case Or: a.v = static_cast<double>(toInt(a.v) | toInt(b.v)); break;
                case Xor: a.v = static_cast<double>(toInt(a.v) ^ toInt(b.v)); break;
                case Bitshift: {
                    const long long sh = toInt(b.v), v = toInt(a.v);
                    // Shifted as unsigned bits, so a negative value shifts without overflow.
                    const auto bits = static_cast<unsigned long long>(v);
                    // A positive count shifts left and a negative one right. Counts of 63 or more
                    // are handled apart because shifting by the full width is undefined: to the
                    // left they give 0, to the right only the sign is left, as -1 or 0.
                    a.v = sh >= 0 ? static_cast<double>(static_cast<long long>(sh < 63 ? bits << sh : 0))
                                  : static_cast<double>(-sh < 63 ? (v >> -sh) : (v < 0 ? -1 : 0));
                    break;
                }
                case Eq: a.v = a.v == b.v; break;
                case Ne: a.v = a.v != b.v; break;
                case Ge: a.v = a.v >= b.v; break;
                case Gt: a.v = a.v > b.v; break;
                case Le: a.v = a.v <= b.v; break;
                case Lt: a.v = a.v < b.v; break;
                default: break;
                }
                const bool compare = in.op == Eq || in.op == Ne || in.op == Ge || in.op == Gt || in.op == Le ||
                                     in.op == Lt;
                // Comparisons yield truth values. The logical operators do so only when both
                // operands were truth values; a mix gives a number, on which a later `not` works
                // bitwise.
                a.isBool = compare || (boolean && (in.op == And || in.op == Or || in.op == Xor));
                // Overflow, or a power such as -8 to 0.5, becomes 0, so later operators don't have
                // to deal with infinities or NaN from here.
                if (!std::isfinite(a.v))
                    a.v = 0;
                break;
            }
            }
        }
        *spOut = sp;
        return true;
    }

    // The program text and the read position, used only while Load compiles; Run works from code_
    // alone.
    std::string src_;
    std::size_t pos_ = 0;
    std::vector<Instr> code_;
};

// An array of one-output functions as one function.
class ArrayFunction : public Function {
public:
    // `parts` must not be empty, and its functions must have one output and the same input count;
    // Load checks this before building the object. The cost is a sum because Eval runs every part.
    explicit ArrayFunction(std::vector<FunctionPtr> parts) : parts_(std::move(parts))
    {
        inputs_ = parts_[0]->Inputs();
        outputs_ = static_cast<int>(parts_.size());
        cost_ = 0;
        for (const FunctionPtr& f : parts_)
            cost_ += f->Cost();
    }
    void Eval(const double* in, double* out) const override
    {
        double one[kMaxFunctionOutputs];
        for (std::size_t j = 0; j < parts_.size(); ++j) {
            parts_[j]->Eval(in, one);
            out[j] = one[0];
        }
    }

private:
    std::vector<FunctionPtr> parts_;
};

FunctionPtr Load(CosObj obj, int depth, std::string* error)
{
    // Arrays and stitching functions both pass depth + 1 down, so this one test ends any cycle
    // among the objects.
    if (depth > kMaxFunctionDepth) {
        *error = "functions nested too deeply";
        return nullptr;
    }
    const CosType type = TypeOf(obj);
    if (type == CosArray) {
        const int n = Length(obj);
        if (n < 1 || n > kMaxFunctionOutputs) {
            *error = "bad array of functions";
            return nullptr;
        }
        std::vector<FunctionPtr> parts;
        for (int i = 0; i < n; ++i) {
            FunctionPtr f = Load(At(obj, i), depth + 1, error);
            if (!f)
                return nullptr;
            if (f->Outputs() != 1 || (i > 0 && f->Inputs() != parts[0]->Inputs())) {
                *error = "array of functions with parts of more than one output";
                return nullptr;
            }
            parts.push_back(std::move(f));
        }
        // A single function needs no wrapper and is returned as it is.
        if (n == 1)
            return parts[0];
        return std::make_shared<ArrayFunction>(std::move(parts));
    }
    if (type != CosDict && type != CosStream) {
        *error = "function is neither a dictionary nor a stream";
        return nullptr;
    }
    try {
        const int kind = IntOr(Get(obj, "FunctionType"), -1);
        bool ok = false;
        std::shared_ptr<BaseFunction> f;
        // Types 0 and 4 keep their samples or program in stream data, so a plain dictionary with
        // one of these types is refused as unknown. A missing FunctionType reads as -1 and ends
        // there too.
        if (kind == 0 && type == CosStream) {
            auto s = std::make_shared<SampledFunction>();
            ok = s->Load(obj, error);
            f = s;
        } else if (kind == 2) {
            auto e = std::make_shared<ExponentialFunction>();
            ok = e->Load(obj, error);
            f = e;
        } else if (kind == 3) {
            auto s = std::make_shared<StitchingFunction>();
            ok = s->Load(obj, depth, error);
            f = s;
        } else if (kind == 4 && type == CosStream) {
            auto c = std::make_shared<CalculatorFunction>();
            ok = c->Load(obj, error);
            f = c;
        } else {
            *error = "unknown function type";
        }
        if (!ok || f->Outputs() < 1)
            return nullptr;
        // Handed out only after its Load succeeded, so callers don't see a half-filled function.
        return f;
    } catch (const CVqException&) {
        *error = LastCoreError();
    } catch (const std::bad_alloc&) {
        *error = "out of memory loading a function";
    }
    return nullptr;
}

}  // namespace

FunctionPtr LoadFunction(CosObj obj, std::string* error) { return Load(obj, 0, error); }

}  // namespace vr
