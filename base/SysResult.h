// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outcome of a system call: its value, or the errno it failed with and the step that failed.
// One shape for every call of the lower layers; only a component's boundary turns a failure into
// an exception or a message.
#include "base/InOutError.h"

#include <QString>
#include <cstring>
#include <utility>

struct TSysError {
    int Code = 0;          // errno
    const char* Step = ""; // the call or step that failed ("open", "TIOCMGET"), for telling apart
    bool Is(const char* Other) const { return std::strcmp(Step, Other) == 0; }
    // The system's reason for Code, in Polish.
    QString Reason() const { return ErrorReason(Code); }
};

// A failure from errno as the call left it.
TSysError LastSysError(const char* Step);

template <typename T>
class [[nodiscard]] TSysResult {
public:
    TSysResult(T Value) : FValue(std::move(Value)) {}
    TSysResult(TSysError Error) : FError(Error), FOk(false) {}
    bool ok() const { return FOk; }
    // Only where ok(): a failed call has no value but the default one.
    const T& value() const { return FValue; }
    const TSysError& error() const { return FError; }
    // The value, or Fallback where the call failed.
    T value_or(T Fallback) const { return FOk ? FValue : std::move(Fallback); }

private:
    T FValue{};
    TSysError FError;
    bool FOk = true;
};

template <>
class [[nodiscard]] TSysResult<void> {
public:
    TSysResult() = default;
    TSysResult(TSysError Error) : FError(Error), FOk(false) {}
    bool ok() const { return FOk; }
    const TSysError& error() const { return FError; }

private:
    TSysError FError;
    bool FOk = true;
};
