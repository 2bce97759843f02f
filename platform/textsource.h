// SPDX-License-Identifier: MIT
// TTextSource: a text that is not a plain file's bytes (a compressed file's
// decompressed text), made once from start to end and read anywhere after.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace chromapane {

class TTextSource {
 public:
  // Receives the text in order, piece by piece; false stops the making.
  using TSink = std::function<bool(std::string_view Piece)>;

  virtual ~TTextSource() = default;
  // Makes the whole text once, handing it to Sink, until Sink refuses or
  // Cancel is set. Runs on one thread while Read runs on others.
  virtual void Produce(const TSink& Sink, const std::atomic<bool>* Cancel) = 0;
  // Copies up to Count bytes of the text made so far from Offset to Target;
  // returns how many it copied. Safe on any thread.
  virtual std::size_t Read(std::size_t Offset, std::size_t Count, char* Target) const = 0;
  // How much of the source Produce has gone through, from 0 to 1.
  virtual double Progress() const = 0;
  // Why the text ends short of the source (damage, a limit), else empty.
  virtual std::string Problem() const = 0;
};

}  // namespace chromapane
