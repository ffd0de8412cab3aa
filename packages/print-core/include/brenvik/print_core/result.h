// A value or the printer error that stopped it. Values only; no sharing.
#pragma once

#include <utility>
#include <variant>

#include "brenvik/print_core/printer_error.h"

namespace brenvik::print {

template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}             // NOLINT: implicit by design
  Result(PrinterError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const PrinterError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, PrinterError> v_;
};

}  // namespace brenvik::print
