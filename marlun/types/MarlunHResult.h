#pragma once
// The 32-bit result codes of the API object's interface and its events.

#include <cstdint>

#ifndef VENTIQ_HRESULT_DEFINED
#define VENTIQ_HRESULT_DEFINED
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
#endif

namespace MarlunResult {
inline constexpr HRESULT False = 1;                              // S_FALSE: nothing to report
inline constexpr HRESULT NotImplemented = HRESULT(0x80004001u);  // E_NOTIMPL
inline constexpr HRESULT Pointer = HRESULT(0x80004003u);         // E_POINTER
inline constexpr HRESULT Unexpected = HRESULT(0x8000FFFFu);      // E_UNEXPECTED
inline constexpr HRESULT WrongThread = HRESULT(0x8001010Eu);     // RPC_E_WRONG_THREAD
inline constexpr HRESULT NoConnection = HRESULT(0x80040200u);    // CONNECT_E_NOCONNECTION
inline constexpr HRESULT AdviseLimit = HRESULT(0x80040201u);     // CONNECT_E_ADVISELIMIT
} // namespace MarlunResult
