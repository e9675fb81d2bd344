/*
 * Walks an element tree depth first and gathers the text in one string. Of starts the walk,
 * Children visits one parent's children in order, and Element words each one by its type, calling
 * Children again for a container's content with two more spaces of indent. A text element adds a
 * line for each of its runs. The clip numbers belong to the dumper and outlast a call to Of, so
 * numbering from 1 needs a fresh dumper.
 */
#pragma once
// A compact text of an element tree, one element per line, for golden
// comparisons: kind, what distinguishes it, its matrix when not the identity,
// and its clip as #n (numbered by first appearance) with its member count.

#include <cstdio>
#include <map>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEContainer.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEImage.h"
#include "core/pde/CVqPDEPath.h"
#include "core/pde/CVqPDEPlace.h"
#include "core/pde/CVqPDEText.h"

namespace vqtest {

class ContentDump {
public:
    std::string Of(CVqPDEElement* content)
    {
        std::string out;
        Children(content, "", out);
        return out;
    }

    // ASFixed has 16 fraction bits, so 32768 gives 0.5. Four significant digits hide differences
    // in the lowest bits, but numbers from 10000 up take exponent form: 20000 prints as 2e+04.
    static std::string Fixed(ASFixed f)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", f / 65536.0);
        return text;
    }

private:
    static std::string AtomText(ASAtom a) { return a == ASAtomNull ? "-" : VqASAtomGetString(a); }

    std::string Clip(CVqPDEElement* e)
    {
        CVqPDEClip* clip = e->GetClip();
        if (!clip)
            return " clip=none";
        // emplace leaves a known clip's entry alone, so it keeps its first number; a new one gets
        // the map's size before the insertion plus one.
        auto [it, added] = clips_.emplace(clip, static_cast<int>(clips_.size()) + 1);
        ASInt32 count = 0;
        clip->GetChildCount(&count);
        return " clip=#" + std::to_string(it->second) + "(" + std::to_string(count) + ")";
    }
    static std::string Matrix(const CVqPDEElement* e)
    {
        const ASFixedMatrix& m = e->Matrix();
        if (m.a == ASFixedOne && m.b == 0 && m.c == 0 && m.d == ASFixedOne && m.h == 0 && m.v == 0)
            return "";
        return " m=[" + Fixed(m.a) + " " + Fixed(m.b) + " " + Fixed(m.c) + " " + Fixed(m.d) + " " + Fixed(m.h) + " " +
               Fixed(m.v) + "]";
    }
    static std::string Color(const PDEColorSpec& spec)
    {
        if (!spec.space)
            return "none";
        ASAtom family = ASAtomNull;
        ASInt32 n = 0;
        spec.space->GetName(&family);
        spec.space->GetNumComps(&n);
        std::string out = AtomText(family) + "(";
        // At most seven components are printed, whatever count the space gives. A space with none,
        // such as Pattern, leaves the brackets to the pattern mark: Pattern( pattern).
        for (ASInt32 i = 0; i < n && i < 7; ++i)
            out += (i ? " " : "") + Fixed(spec.value.color[i]);
        return out + (spec.value.pattern ? " pattern" : "") + ")";
    }
    void Children(CVqPDEElement* parent, const std::string& indent, std::string& out)
    {
        ASInt32 count = 0;
        parent->GetChildCount(&count);
        for (ASInt32 i = 0; i < count; ++i)
            Element(parent->GetChild(i), indent, out);
    }
    void Element(CVqPDEElement* e, const std::string& indent, std::string& out)
    {
        out += indent;
        switch (e->GetType()) {
        case CVqPDEObject::kPath: {
            auto* p = static_cast<CVqPDEPath*>(e);
            // The first GetData call has no buffer and only yields the size in bytes; the second
            // fills a vector of that many words.
            std::vector<ASInt32> data(static_cast<std::size_t>(p->GetData(nullptr, 0)) / sizeof(ASInt32));
            p->GetData(data.data(), static_cast<ASUns32>(data.size() * sizeof(ASInt32)));
            out += "path paint=" + std::to_string(p->GetPaintOp()) + " [";
            for (std::size_t k = 0; k < data.size(); ++k) {
                // Segment codes are plain integers and operands are fixed numbers, so each word
                // must be told apart before it is printed.
                const bool code = k == 0 || IsCode(data, k);
                out += (k ? " " : "") + (code ? std::to_string(data[k]) : Fixed(data[k]));
            }
            out += "] fill=" + Color(e->GState().fillColorSpec) + " stroke=" + Color(e->GState().strokeColorSpec);
            break;
        }
        case CVqPDEObject::kImage: {
            auto* image = static_cast<CVqPDEImage*>(e);
            PDEImageAttrs a{};
            image->GetAttrs(&a, sizeof a);
            CosObj stream;
            image->GetCosObj(&stream);
            out += "image " + std::to_string(a.width) + "x" + std::to_string(a.height) + " bpc=" +
                   std::to_string(a.bitsPerComponent) + " flags=" + std::to_string(a.flags);
            break;
        }
        case CVqPDEObject::kContainer: {
            auto* c = static_cast<CVqPDEContainer*>(e);
            // The container's own clip is numbered before its content is visited, so numbers
            // follow the order of the lines. The return skips the shared ending, which would add a
            // second clip after the children.
            out += "container /" + AtomText(c->GetMCTag()) + (c->Info().hasDict ? " dict" : "") +
                   " inline=" + std::to_string(c->Info().isInline) + Clip(e) + "\n";
            Children(c->GetContent(), indent + "  ", out);
            return;
        }
        case CVqPDEObject::kPlace: {
            auto* p = static_cast<CVqPDEPlace*>(e);
            out += "place /" + AtomText(p->GetMCTag()) + (p->Info().hasDict ? " dict" : "") +
                   " inline=" + std::to_string(p->Info().isInline);
            break;
        }
        case CVqPDEObject::kText: {
            auto* text = static_cast<CVqPDEText*>(e);
            out += "text" + Clip(e) + "\n";
            for (ASInt32 i = 0; i < text->NumRuns(); ++i) {
                CVqPDETextItem* run = text->Run(i);
                const PDETextStateRecord& t = run->TextState();
                // The run's length bounds the copy, so the text needs no terminating zero.
                out += indent + "  run (" + std::string(reinterpret_cast<const char*>(run->Text()),
                                                        static_cast<std::size_t>(run->GetTextLength())) +
                       ") size=" + Fixed(t.fontSize);
                // Both spacings appear when either is set, which keeps a zero beside a non-zero
                // one visible.
                if (t.charSpacing || t.wordSpacing)
                    out += " tc=" + Fixed(t.charSpacing) + " tw=" + Fixed(t.wordSpacing);
                out += Matrix(run) + Clip(run) + "\n";
            }
            return;
        }
        case CVqPDEObject::kXObject: out += "xobject"; break;
        case CVqPDEObject::kForm: out += "form"; break;
        case CVqPDEObject::kShading: out += "shading"; break;
        case CVqPDEObject::kPostScript: out += "ps"; break;
        default: out += "type " + std::to_string(e->GetType()); break;
        }
        out += Matrix(e) + Clip(e) + "\n";
    }
    // Whether word k of path data starts a segment.
    static bool IsCode(const std::vector<ASInt32>& data, std::size_t k)
    {
        // Operand words by segment code. The walk starts at word 0 and jumps over whole segments:
        // in 5 10 0 20 0 0 5 5 6 it lands on words 0, 5 and 8. A code outside the table counts as
        // having no operands, so the walk still advances.
        static constexpr int kOperands[] = {2, 2, 6, 4, 4, 4, 0};
        std::size_t at = 0;
        while (at < k) {
            const ASInt32 code = data[at];
            at += 1 + (code >= 0 && code <= 6 ? kOperands[code] : 0);
        }
        return at == k;
    }

    // Keyed by address: two clips with equal members but separate objects get different numbers,
    // which is how a dump tells sharing from copying.
    std::map<const void*, int> clips_;
};

}  // namespace vqtest
