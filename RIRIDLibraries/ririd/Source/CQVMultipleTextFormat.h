// Several texts, each under a numeric key, with one text format per control
// state (0 to 3, state 0 the fallback), drawn into one rectangle in
// ascending key order. Owns its entries and the formats handed to it.
//
// User-interface thread only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVTextFormat.h"

class IQVMultipleTextFormat {
 public:
  virtual ~IQVMultipleTextFormat() = default;
  virtual bool SetFormat(unsigned key, int state, IQVTextFormat* format) = 0;
  virtual bool SetText(unsigned key, const char* text) = 0;
  virtual bool Draw(plat::HDC dc, plat::Rect* rect, int state) = 0;
  virtual IQVMultipleTextFormat* Clone() const = 0;
};

class CQVMultipleTextFormat : public IQVMultipleTextFormat {
 public:
  struct Entry {
    std::string text;
    std::array<std::unique_ptr<IQVTextFormat>, 4> formats;
  };

  CQVMultipleTextFormat() = default;
  ~CQVMultipleTextFormat() override = default;

  // Takes ownership of format on success; false (the caller keeps it) for a
  // null format or a state outside 0 to 3.
  bool SetFormat(unsigned key, int state, IQVTextFormat* format) override;
  bool SetText(unsigned key, const char* text) override;
  bool Draw(plat::HDC dc, plat::Rect* rect, int state) override;
  IQVMultipleTextFormat* Clone() const override;

  const std::map<unsigned, std::unique_ptr<Entry>>& Entries() const { return entries_; }

 private:
  Entry& entry(unsigned key);

  std::map<unsigned, std::unique_ptr<Entry>> entries_;
};
