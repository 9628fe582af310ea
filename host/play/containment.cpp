#include "host/play/containment.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

// The innermost scope of module code, or null outside module code.
const RunningModuleCode* running = nullptr;

const char* describe(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_FLT_INVALID_OPERATION: return "floating-point invalid operation";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    case EXCEPTION_FLT_UNDERFLOW: return "floating-point underflow";
    case EXCEPTION_FLT_INEXACT_RESULT: return "floating-point inexact result";
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "floating-point denormal operand";
    case EXCEPTION_FLT_STACK_CHECK: return "floating-point stack fault";
    case STATUS_FLOAT_MULTIPLE_TRAPS: return "floating-point fault";
    case STATUS_FLOAT_MULTIPLE_FAULTS: return "floating-point fault";
    default: return nullptr;
    }
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    const char* what = describe(code);
    if (what == nullptr || running == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;  // not a fault, or not in module code
    std::fprintf(stderr, "gaugehost: the module faulted in %s: %s (0x%08lx at 0x%08lx)\n",
                 running->description().c_str(), what,
                 static_cast<unsigned long>(code),
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
    std::fflush(stderr);
    std::_Exit(2);
}

}  // namespace

RunningModuleCode::RunningModuleCode(std::string what) : what_(std::move(what)), enclosing_(running)
{
    running = this;
}

RunningModuleCode::RunningModuleCode(std::string (*describe)(const void*), const void* context)
    : describe_(describe), context_(context), enclosing_(running)
{
    running = this;
}

RunningModuleCode::~RunningModuleCode()
{
    running = enclosing_;
}

std::string RunningModuleCode::description() const
{
    return describe_ != nullptr ? describe_(context_) : what_;
}

void containModuleFaults()
{
    static bool installed = false;
    if (!installed)
        AddVectoredExceptionHandler(1, onException);
    installed = true;
}

}  // namespace host
