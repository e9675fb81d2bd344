#pragma once
// Functions of page content (sampled, exponential, stitching, PostScript
// calculator, and arrays of one-output functions), evaluated in doubles.
// Loading checks every size the file gives before allocating.

#include <memory>
#include <string>

#include "core/hft/VqCosTypes.h"

namespace vr {

class Function {
public:
    virtual ~Function() = default;
    int Inputs() const { return inputs_; }
    int Outputs() const { return outputs_; }
    // `in` holds Inputs() values, `out` room for Outputs(); inputs are
    // clipped to the domain and outputs to the range.
    virtual void Eval(const double* in, double* out) const = 0;
    // About how many basic steps one evaluation takes, for callers that
    // bound the work of evaluating at many points.
    long Cost() const { return cost_; }

protected:
    int inputs_ = 0;
    int outputs_ = 0;
    long cost_ = 1;
};

using FunctionPtr = std::shared_ptr<const Function>;

// Bounds on what a file may ask for.
constexpr int kMaxFunctionInputs = 32;           // a DeviceN of as many colorants as a colour may have
constexpr int kMaxSampledInputs = 8;             // a sampled function interpolates between 2^inputs samples
constexpr int kMaxFunctionOutputs = 32;
constexpr long kMaxSampledValues = 1L << 22;     // samples times outputs of a sampled function
constexpr long kMaxCalculatorOps = 1L << 16;     // operators and operands of a calculator program
constexpr int kMaxCalculatorStack = 100;
constexpr int kMaxFunctionDepth = 8;             // stitching within stitching
// Steps (evaluations times their cost) that one image, shading or pattern
// may spend on colour; beyond it they are sampled more coarsely.
constexpr long kMaxColourWork = 1L << 30;

// A function dictionary or stream, or an array of one-output functions
// (one input each) taken as one function of as many outputs. Null, with
// `error`, when the object is no usable function.
FunctionPtr LoadFunction(CosObj obj, std::string* error);

}  // namespace vr
