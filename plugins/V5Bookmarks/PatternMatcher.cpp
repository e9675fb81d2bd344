/*
 * Compiles a regular expression into a byte program of linked nodes and runs it against text by
 * backtracking. CompilePattern drives Compiler twice over the same pattern, first to count bytes
 * and then to emit them, and afterwards derives shortcuts from the finished nodes. MatchPattern
 * uses those shortcuts to skip hopeless texts or start positions, then lets Matcher follow the
 * node chain from index 1. Literals, sets and the dot work on bytes, while the word tests and
 * FoldCaseUtf8 decode UTF-8 with a locale of their own. Errors from both halves go to one shared
 * reporter.
 */
#include "plugins/V5Bookmarks/PatternMatcher.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace bookmarks {

namespace {

// Opcodes of the node program.
enum : unsigned char {
    kEnd = 0,
    kBol = 1,
    kEol = 2,
    kAny = 3,
    kAnyOf = 4,
    kAnyBut = 5,
    kBranch = 6,
    kBack = 7,
    kExactly = 8,
    kNothing = 9,
    kStar = 10,
    kPlus = 11,
    kWordA = 12,
    kWordZ = 13,
    // Group n is stored as kOpen + n and kClose + n, so groups 1 to 9 take 21 to 29 and 31 to 39.
    // Raising kGroups above 10 would make the two ranges collide.
    kOpen = 20,
    kClose = 30,
};
constexpr unsigned char kMagic = 0x9C;
// Slot 0 stands for the whole match, which leaves nine for parentheses.
constexpr int kGroups = 10;

// Flags a parse hands upward.
constexpr int kHasWidth = 1;  // never matches the empty text
constexpr int kSimple = 2;    // one byte wide, fit for kStar and kPlus
constexpr int kSpStart = 4;   // starts with * or +
constexpr int kWorst = 0;

PatternErrorReporter gReporter = nullptr;

bool IsMult(char c) { return c == '*' || c == '+' || c == '?'; }

// The C.UTF-8 character type, so that letters and case do not depend on
// the process's locale.
locale_t Utf8Locale()
{
    // Made once and kept for the life of the process; if newlocale fails, the callers fall back to
    // ASCII rules.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

bool IsWordCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const locale_t locale = Utf8Locale();
    return locale && iswalnum_l(static_cast<wint_t>(c), locale);
}

// The code point starting at text[at] and its length; an invalid byte is
// itself (length 1).
char32_t DecodeAt(const char* text, std::size_t at, std::size_t* length)
{
    const auto b = static_cast<unsigned char>(text[at]);
    *length = 1;
    if (b < 0x80)
        return b;
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (n == 1)
        return b;
    // Keeps the payload bits of the lead byte. For C3 A9, n is 2 and the mask 1F, giving 3, and
    // the next byte makes it (3 << 6) | 29 hex = E9 hex.
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[at + k]);
        // The terminating NUL fails this test too, so a sequence cut short at the end of the text
        // is not read past.
        if ((t & 0xC0) != 0x80)
            return b;
        c = (c << 6) | (t & 0x3F);
    }
    *length = n;
    return c;
}

// Recursive descent parser: Reg handles alternatives, Branch a sequence, Piece a repeat and Atom a
// single item. With emit false it adds up size alone; with emit true it appends to code. Both
// passes must take the same path, or the size checked would not be the size built.
struct Compiler {
    const char* parse = nullptr;
    int groups = 0;
    bool emit = false;
    long size = 0;
    std::vector<unsigned char>* code = nullptr;
    bool failed = false;

    // Reports the first error alone, since callers unwind through failed and may fail again on the
    // way. The -1 lets a caller return it directly.
    int Fail(const char* message)
    {
        if (!failed)
            ReportPatternError(message);
        failed = true;
        return -1;
    }

    // A node is an opcode and a two-byte offset to the next node, zero meaning none yet; operands
    // follow at +3. The sizing pass returns 0 for the position, which Tail and OpTail ignore.
    int Node(unsigned char op)
    {
        if (!emit) {
            size += 3;
            return 0;
        }
        const int at = static_cast<int>(code->size());
        code->push_back(op);
        code->push_back(0);
        code->push_back(0);
        return at;
    }
    void Byte(unsigned char b)
    {
        if (!emit)
            ++size;
        else
            code->push_back(b);
    }
    // Puts a node in front of the operand at opnd.
    void Insert(unsigned char op, int opnd)
    {
        if (!emit) {
            size += 3;
            return;
        }
        const unsigned char node[3] = {op, 0, 0};
        // The operand moves up by three bytes, and its inner links stay right because they are
        // relative. Position opnd now names the new node, which is why Piece goes on using ret.
        code->insert(code->begin() + opnd, node, node + 3);
    }
    int Next(int p) const
    {
        // High byte first. The offset is a distance without sign, so the opcode decides the
        // direction: kBack alone points to a lower index.
        const int offset = ((*code)[p + 1] << 8) | (*code)[p + 2];
        if (offset == 0)
            return -1;
        return (*code)[p] == kBack ? p - offset : p + offset;
    }
    // Sets the next pointer of the last node of the chain at p.
    void Tail(int p, int val)
    {
        if (!emit || p < 0)
            return;
        int scan = p;
        for (int next; (next = Next(scan)) >= 0;)
            scan = next;
        const int offset = (*code)[scan] == kBack ? scan - val : val - scan;
        (*code)[scan + 1] = static_cast<unsigned char>((offset >> 8) & 0xFF);
        (*code)[scan + 2] = static_cast<unsigned char>(offset & 0xFF);
    }
    // Tail on the operand of a branch node.
    void OpTail(int p, int val)
    {
        // Nodes other than kBranch are passed over, so Reg can call this for each node of a chain
        // without checking its kind.
        if (!emit || p < 0 || (*code)[p] != kBranch)
            return;
        Tail(p + 3, val);
    }

    // Parses alternatives up to the closing parenthesis or the end of the pattern. The branches
    // are chained to one another and then to a closing node, and the tail of each branch's operand
    // is led to that same node, so any alternative that succeeds carries on at the same place.
    int Reg(bool paren, int* flags)
    {
        *flags = kHasWidth;
        int ret = -1;
        int group = 0;
        if (paren) {
            // CompilePattern starts groups at 1, so the tenth opening parenthesis is the one
            // refused.
            if (groups >= kGroups)
                return Fail("too many ()");
            group = groups++;
            ret = Node(static_cast<unsigned char>(kOpen + group));
        }
        int f = 0;
        int br = Branch(&f);
        if (failed)
            return -1;
        if (ret >= 0)
            Tail(ret, br);
        else
            ret = br;
        // One alternative that can be empty makes the whole expression able to be empty.
        if (!(f & kHasWidth))
            *flags &= ~kHasWidth;
        *flags |= f & kSpStart;
        // A newline in the pattern separates alternatives just as a bar does.
        while (*parse == '|' || *parse == '\n') {
            ++parse;
            br = Branch(&f);
            if (failed)
                return -1;
            Tail(ret, br);
            if (!(f & kHasWidth))
                *flags &= ~kHasWidth;
            *flags |= f & kSpStart;
        }
        const int ender = Node(paren ? static_cast<unsigned char>(kClose + group) : static_cast<unsigned char>(kEnd));
        Tail(ret, ender);
        if (emit)
            for (int b = ret; b >= 0; b = Next(b))
                OpTail(b, ender);
        // Branch stops at a closing parenthesis without consuming it. Inside a group it must be
        // there; at the outer level any character left over is an unopened one.
        if (paren) {
            if (*parse++ != ')')
                return Fail("unmatched ()");
        } else if (*parse != '\0') {
            return Fail("unmatched ()");
        }
        return ret;
    }

    int Branch(int* flags)
    {
        *flags = kWorst;
        const int ret = Node(kBranch);
        int chain = -1;
        bool any = false;
        while (*parse != '\0' && *parse != '|' && *parse != '\n' && *parse != ')') {
            int f = 0;
            const int latest = Piece(&f);
            if (failed)
                return -1;
            *flags |= f & kHasWidth;
            // Only the first piece decides whether the sequence starts with a repeat; later pieces
            // are linked behind the previous one.
            if (!any)
                *flags |= f & kSpStart;
            else
                Tail(chain, latest);
            chain = latest;
            any = true;
        }
        // An empty alternative, as in (a|), still needs an operand for the matcher to step into.
        if (!any)
            Node(kNothing);
        return ret;
    }

    // Parses one atom and a repeat sign after it. One-byte operands get the compact kStar or
    // kPlus, which Matcher runs as a counting loop; wider ones are built from branches and a
    // backward link.
    int Piece(int* flags)
    {
        int f = 0;
        const int ret = Atom(&f);
        if (failed)
            return -1;
        const char op = *parse;
        if (!IsMult(op)) {
            *flags = f;
            return ret;
        }
        // Repeating something that can match nothing would loop without consuming input, so (a*)*
        // is refused. A question mark tries its operand at most once and is allowed.
        if (!(f & kHasWidth) && op != '?')
            return Fail("*+ operand could be empty");
        *flags = op != '+' ? (kWorst | kSpStart) : (kWorst | kHasWidth);
        if (op == '*' && (f & kSimple)) {
            Insert(kStar, ret);
        } else if (op == '*') {
            // x* as (x, back to the start) or nothing.
            Insert(kBranch, ret);
            // The operand's tail goes to kBack and kBack returns to the first branch, so each
            // round chooses again between another x and the empty branch.
            OpTail(ret, Node(kBack));
            OpTail(ret, ret);
            Tail(ret, Node(kBranch));
            Tail(ret, Node(kNothing));
        } else if (op == '+' && (f & kSimple)) {
            Insert(kPlus, ret);
        } else if (op == '+') {
            // x+ as x, then (back to x) or nothing.
            const int next = Node(kBranch);
            // Here x comes first and is not optional; the branch after it holds kBack as its
            // operand, which leads to x again, or kNothing to leave.
            Tail(ret, next);
            Tail(Node(kBack), ret);
            Tail(next, Node(kBranch));
            Tail(ret, Node(kNothing));
        } else {
            // x? as x or nothing.
            Insert(kBranch, ret);
            Tail(ret, Node(kBranch));
            const int next = Node(kNothing);
            Tail(ret, next);
            // Joins the end of x to kNothing, so both choices continue with whatever is linked
            // after it.
            OpTail(ret, next);
        }
        ++parse;
        if (IsMult(*parse))
            return Fail("nested *?+");
        return ret;
    }

    static bool EndsRun(char c)
    {
        return c == '\0' || c == '\n' || c == '$' || c == '(' || c == ')' || c == '.' || c == '[' || c == '^' ||
               c == '|' || IsMult(c);
    }

    // A run of literal bytes from parse; backslashes make the next byte
    // literal, except before NUL, "<" and ">", where the run ends.
    int Literal(int* flags)
    {
        // Remembers where each byte was written in the pattern, so that an escaped one can be
        // handed back together with its backslash.
        struct Lit {
            unsigned char byte;
            const char* from;
        };
        std::vector<Lit> run;
        const char* p = parse;
        while (!EndsRun(*p)) {
            if (*p == '\\') {
                if (p[1] == '\0' || p[1] == '<' || p[1] == '>')
                    break;
                run.push_back({static_cast<unsigned char>(p[1]), p});
                p += 2;
            } else {
                run.push_back({static_cast<unsigned char>(*p), p});
                ++p;
            }
        }
        // Atom calls this only where at least one byte can be taken, so an empty run means the two
        // disagree.
        if (run.empty())
            return Fail("internal disaster");
        // A repeat sign binds to the last byte alone. For abc* the run becomes ab and parsing
        // resumes at c, which the next Piece reads with its star; a run of one byte is kept and
        // repeated itself.
        if (run.size() > 1 && IsMult(*p)) {
            p = run.back().from;
            run.pop_back();
        }
        parse = p;
        *flags |= kHasWidth;
        if (run.size() == 1)
            *flags |= kSimple;
        const int ret = Node(kExactly);
        for (const Lit& l : run)
            Byte(l.byte);
        // Operands end in NUL so that the matcher can use strlen, strchr and strncmp on them.
        Byte('\0');
        return ret;
    }

    int Atom(int* flags)
    {
        *flags = kWorst;
        int ret = -1;
        const char c = *parse++;
        switch (c) {
        case '^':
            return Node(kBol);
        case '$':
            return Node(kEol);
        case '.':
            *flags |= kHasWidth | kSimple;
            return Node(kAny);
        case '[': {
            if (*parse == '^') {
                ret = Node(kAnyBut);
                ++parse;
            } else {
                ret = Node(kAnyOf);
            }
            // A closing bracket or hyphen in first place is an ordinary member, since it could
            // neither end the set nor form a range there.
            if (*parse == ']' || *parse == '-')
                Byte(static_cast<unsigned char>(*parse++));
            while (*parse != '\0' && *parse != ']') {
                if (*parse == '-') {
                    ++parse;
                    // A hyphen right before the closing bracket stands for itself.
                    if (*parse == ']' || *parse == '\0') {
                        Byte('-');
                    } else {
                        // The lower bound was already stored as an ordinary byte, so the range
                        // begins one above it: a-d adds b, c and d. With a-a, from is to + 1 and
                        // nothing is added, while d-a exceeds that and fails.
                        int from = static_cast<unsigned char>(parse[-2]) + 1;
                        const int to = static_cast<unsigned char>(*parse);
                        if (from > to + 1)
                            return Fail("invalid [] range");
                        for (; from <= to; ++from)
                            Byte(static_cast<unsigned char>(from));
                        ++parse;
                    }
                } else {
                    Byte(static_cast<unsigned char>(*parse++));
                }
            }
            Byte('\0');
            if (*parse != ']')
                return Fail("unmatched []");
            ++parse;
            *flags |= kHasWidth | kSimple;
            return ret;
        }
        case '(': {
            int f = 0;
            ret = Reg(true, &f);
            if (failed)
                return -1;
            *flags |= f & (kHasWidth | kSpStart);
            return ret;
        }
        // Branch ends its loop on these characters before calling Piece, so reaching them here
        // means the parser is inconsistent.
        case '\0':
        case '|':
        case '\n':
        case ')':
            return Fail("internal urp");
        case '?':
        case '+':
        case '*':
            return Fail("?+* follows nothing");
        case '\\':
            if (*parse == '\0')
                return Fail("trailing \\");
            if (*parse == '<') {
                ++parse;
                return Node(kWordA);
            }
            if (*parse == '>') {
                ++parse;
                return Node(kWordZ);
            }
            // Steps back onto the backslash, because Literal does the unescaping itself.
            --parse;
            return Literal(flags);
        default:
            --parse;
            return Literal(flags);
        }
    }
};

}  // namespace

// The compiled form; the fields before code are shortcuts that CompilePattern fills in and
// MatchPattern reads.
struct PatternProgram {
    unsigned char start = 0;    // first byte of every match, 0 for none
    bool anchored = false;      // matches only at the text's start
    int must = -1;              // a literal every match contains (offset)
    std::size_t mustLength = 0;
    std::vector<unsigned char> code;  // the mark byte, then the nodes
};

void PatternDeleter::operator()(PatternProgram* program) const { delete program; }

void SetPatternErrorReporter(PatternErrorReporter reporter) { gReporter = reporter; }

void ReportPatternError(const char* message)
{
    if (gReporter)
        gReporter(message);
}

bool IsWordCharAt(const char* text, std::size_t at)
{
    std::size_t length = 0;
    return text[at] != '\0' && IsWordCodePoint(DecodeAt(text, at, &length));
}

bool IsWordCharBefore(const char* text, std::size_t at)
{
    if (at == 0)
        return false;
    std::size_t start = at - 1;
    // Back over continuation bytes to the start of the character.
    for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++k)
        --start;
    std::size_t length = 0;
    const char32_t c = DecodeAt(text, start, &length);
    // The decoded character must end exactly at the position asked about. If it does not, the byte
    // before is a stray one and is judged by itself.
    if (start + length != at)
        return IsWordCodePoint(static_cast<unsigned char>(text[at - 1]));
    return IsWordCodePoint(c);
}

// Lowercases one code point at a time and encodes the result again. The output can differ in
// length from the input, so byte offsets in one need not fit the other.
std::string FoldCaseUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const locale_t locale = Utf8Locale();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = DecodeAt(text.c_str(), i, &length);
        // A byte that does not decode is copied as it is, so malformed text survives folding.
        if (length == 1 && c >= 0x80) {
            out += text[i++];
            continue;
        }
        char32_t lower = c;
        if (c >= 'A' && c <= 'Z')
            lower = c + 0x20;
        else if (c >= 0x80 && locale)
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
        if (lower == c) {
            out.append(text, i, length);
        } else if (lower < 0x80) {
            out += static_cast<char>(lower);
        } else if (lower < 0x800) {
            // For E9 hex this writes C3 and A9, the reverse of DecodeAt.
            out += static_cast<char>(0xC0 | (lower >> 6));
            out += static_cast<char>(0x80 | (lower & 0x3F));
        } else if (lower < 0x10000) {
            out += static_cast<char>(0xE0 | (lower >> 12));
            out += static_cast<char>(0x80 | ((lower >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (lower & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (lower >> 18));
            out += static_cast<char>(0x80 | ((lower >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((lower >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (lower & 0x3F));
        }
        i += length;
    }
    return out;
}

// Returns null after reporting any error; otherwise the caller owns the program.
PatternPtr CompilePattern(const char* pattern)
{
    if (!pattern) {
        ReportPatternError("NULL argument");
        return nullptr;
    }
    // First pass: the size only.
    Compiler c;
    // The size starts at 1 for the mark byte.
    c.parse = pattern;
    c.groups = 1;
    c.size = 1;
    int flags = 0;
    c.Reg(false, &flags);
    if (c.failed)
        return nullptr;
    // Links hold two bytes, so the program's length is limited to keep each offset representable.
    if (c.size >= 32767) {
        ReportPatternError("regexp too big");
        return nullptr;
    }
    PatternPtr program(new (std::nothrow) PatternProgram);
    if (!program) {
        ReportPatternError("out of space");
        return nullptr;
    }
    program->code.reserve(static_cast<std::size_t>(c.size));
    // The mark takes index 0, so the first node is at 1, where Matcher::Try begins.
    program->code.push_back(kMagic);
    // Second pass: the nodes.
    c.parse = pattern;
    // Groups must be numbered from 1 again, or the second pass would carry on from the first one's
    // count.
    c.groups = 1;
    c.emit = true;
    c.code = &program->code;
    c.Reg(false, &flags);
    if (c.failed)
        return nullptr;

    // One alternative: its first node gives the start byte or the anchor;
    // a start by * or ? makes the longest literal on its chain required.
    const std::vector<unsigned char>& code = program->code;
    int scan = 1;
    // The first node is a branch, and its next is kEnd only if there is no second alternative. For
    // abc the branch is at 1, the literal node at 4 and its text at 7, so start becomes a.
    if (code[static_cast<std::size_t>(c.Next(scan))] == kEnd) {
        scan += 3;
        if (code[static_cast<std::size_t>(scan)] == kExactly)
            program->start = code[static_cast<std::size_t>(scan + 3)];
        else if (code[static_cast<std::size_t>(scan)] == kBol)
            program->anchored = true;
        if (flags & kSpStart) {
            int longest = -1;
            std::size_t length = 0;
            // Next skips the operands of branches and repeats, so only literals that cannot be
            // bypassed are seen. For x*abc this finds abc.
            for (; scan >= 0; scan = c.Next(scan))
                if (code[static_cast<std::size_t>(scan)] == kExactly) {
                    const std::size_t l = std::strlen(reinterpret_cast<const char*>(&code[static_cast<std::size_t>(scan + 3)]));
                    // On equal length the later literal wins.
                    if (l >= length) {
                        longest = scan + 3;
                        length = l;
                    }
                }
            program->must = longest;
            program->mustLength = length;
        }
    }
    return program;
}

namespace {

// Holds the state of one search. The program and the text are borrowed and must outlive it; input
// is the cursor that Match and Repeat move.
struct Matcher {
    const std::vector<unsigned char>& code;
    const char* bol;
    const char* input;
    const char* startp[kGroups] = {};
    const char* endp[kGroups] = {};

    unsigned char Op(int p) const { return code[static_cast<std::size_t>(p)]; }
    const char* Operand(int p) const { return reinterpret_cast<const char*>(&code[static_cast<std::size_t>(p + 3)]); }
    int Next(int p) const
    {
        const int offset = (code[static_cast<std::size_t>(p + 1)] << 8) | code[static_cast<std::size_t>(p + 2)];
        if (offset == 0)
            return -1;
        return Op(p) == kBack ? p - offset : p + offset;
    }

    // Consumes as many bytes as the one-byte node at p accepts, leaves input behind them and
    // returns the count. Match then gives bytes back from there.
    std::size_t Repeat(int p)
    {
        std::size_t count = 0;
        const char* scan = input;
        const char* operand = Operand(p);
        switch (Op(p)) {
        case kAny:
            count = std::strlen(scan);
            scan += count;
            break;
        case kExactly:
            while (*operand == *scan && *scan != '\0')
                ++count, ++scan;
            break;
        case kAnyOf:
            // The NUL test has to come first, because strchr also finds the terminator of the
            // operand.
            while (*scan != '\0' && std::strchr(operand, *scan))
                ++count, ++scan;
            break;
        case kAnyBut:
            while (*scan != '\0' && !std::strchr(operand, *scan))
                ++count, ++scan;
            break;
        default:
            ReportPatternError("internal foulup");
            break;
        }
        input = scan;
        return count;
    }

    // Follows the chain from scan and returns true only on reaching kEnd. It recurses where a
    // choice may have to be undone or a group position recorded, and loops otherwise. After a
    // failure input is left wherever it stopped, so callers restore it.
    bool Match(int scan)
    {
        while (scan >= 0) {
            int next = Next(scan);
            const unsigned char op = Op(scan);
            switch (op) {
            case kBol:
                if (input != bol)
                    return false;
                break;
            case kEol:
                if (*input != '\0')
                    return false;
                break;
            case kWordA:
                // Offsets are taken from bol, not from the start of this try, so that the
                // character before input can be seen.
                if (!IsWordCharAt(bol, static_cast<std::size_t>(input - bol)) ||
                    IsWordCharBefore(bol, static_cast<std::size_t>(input - bol)))
                    return false;
                break;
            case kWordZ:
                // Holds at the end of the text as well, where IsWordCharAt returns false.
                if (IsWordCharAt(bol, static_cast<std::size_t>(input - bol)))
                    return false;
                break;
            case kAny:
                if (*input == '\0')
                    return false;
                ++input;
                break;
            case kExactly: {
                const char* operand = Operand(scan);
                if (*operand != *input)
                    return false;
                const std::size_t length = std::strlen(operand);
                if (length > 1 && std::strncmp(operand, input, length) != 0)
                    return false;
                input += length;
                break;
            }
            case kAnyOf:
                if (*input == '\0' || !std::strchr(Operand(scan), *input))
                    return false;
                ++input;
                break;
            case kAnyBut:
                if (*input == '\0' || std::strchr(Operand(scan), *input))
                    return false;
                ++input;
                break;
            case kNothing:
            case kBack:
                break;
            case kBranch:
                if (Op(next) != kBranch) {
                    next = scan + 3;  // one choice: no recursion
                } else {
                    // Tries the alternatives in pattern order, each from the same input. The first
                    // that lets the rest of the pattern match wins, even if a later one would
                    // match more.
                    do {
                        const char* save = input;
                        if (Match(scan + 3))
                            return true;
                        input = save;
                        scan = Next(scan);
                    } while (scan >= 0 && Op(scan) == kBranch);
                    return false;
                }
                break;
            case kStar:
            case kPlus: {
                // If a literal follows, its first byte rules out most positions without a
                // recursive call; NUL means nothing is known.
                const char nextByte = Op(next) == kExactly ? *Operand(next) : '\0';
                const std::size_t min = op == kStar ? 0 : 1;
                const char* save = input;
                std::size_t n = Repeat(scan + 3);
                // Longest first, then one byte less each time. For a*ab on aaab, Repeat takes 3; b
                // is not the expected a, so n drops to 2 and ab matches. The count is unsigned,
                // hence the form n + 1 > min and the break at zero before the decrement.
                while (n + 1 > min) {
                    if (nextByte == '\0' || *input == nextByte)
                        if (Match(next))
                            return true;
                    if (n == 0)
                        break;
                    --n;
                    input = save + n;
                }
                return false;
            }
            case kEnd:
                return true;
            default:
                if (op > kOpen && op < kOpen + kGroups) {
                    const char* save = input;
                    if (!Match(next))
                        return false;
                    // Positions are stored while the recursion unwinds after a full match, so the
                    // deepest call writes first. For a repeated group the last round is therefore
                    // the one kept.
                    if (!startp[op - kOpen])
                        startp[op - kOpen] = save;
                    return true;
                }
                if (op > kClose && op < kClose + kGroups) {
                    const char* save = input;
                    if (!Match(next))
                        return false;
                    if (!endp[op - kClose])
                        endp[op - kClose] = save;
                    return true;
                }
                ReportPatternError("memory corruption");
                return false;
            }
            scan = next;
        }
        // Every complete chain finishes at kEnd, so running out of links means the program is
        // damaged.
        ReportPatternError("corrupted pointers");
        return false;
    }

    // Attempts a match that begins exactly at the given position, clearing the groups left by the
    // previous attempt.
    bool Try(const char* at)
    {
        input = at;
        for (int i = 0; i < kGroups; ++i)
            startp[i] = endp[i] = nullptr;
        if (!Match(1))
            return false;
        startp[0] = at;
        endp[0] = input;
        return true;
    }
};

}  // namespace

int MatchPattern(PatternProgram* program, const char* text)
{
    if (!program || !text) {
        ReportPatternError("NULL parameter");
        return 0;
    }
    if (program->code.empty() || program->code[0] != kMagic) {
        ReportPatternError("corrupted program");
        return 0;
    }
    // Cheap rejection: if the required literal occurs nowhere in the text, no start position can
    // succeed.
    if (program->must >= 0) {
        const char* must = reinterpret_cast<const char*>(&program->code[static_cast<std::size_t>(program->must)]);
        const char* s = text;
        while ((s = std::strchr(s, must[0])) != nullptr) {
            if (std::strncmp(s, must, program->mustLength) == 0)
                break;
            ++s;
        }
        if (!s)
            return 0;
    }
    Matcher m{program->code, text, text};
    if (program->anchored)
        return m.Try(text) ? 1 : 0;
    if (program->start) {
        // Only places holding the start byte are tried. It is not NUL here, so stepping past a hit
        // stays within the string.
        for (const char* s = text; (s = std::strchr(s, static_cast<char>(program->start))) != nullptr; ++s)
            if (m.Try(s))
                return 1;
        return 0;
    }
    const char* s = text;
    // The test comes after the try, so the terminator is also a start position. That lets an empty
    // text, or a lone $ at the end, match.
    do {
        if (m.Try(s))
            return 1;
    } while (*s++ != '\0');
    return 0;
}

}  // namespace bookmarks
