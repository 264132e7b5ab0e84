// Greedy line layout of the markup renderer. SimpleFormatter reads the runs
// of a source composite in order, measures each once, starts a new line
// when a run does not fit the available width (a run wider than the width
// gets a line of its own and overflows it) or at a line break, and aligns
// every line left, centred or right after each run added to it. The owner
// receives one block composite holding one composite per line; composites
// met among the runs move to the owner as they are.
//
// Runs of a line share a baseline computed from the largest descent seen so
// far in the whole text (it is not reset per line, so a line after a run of
// larger descent is raised by the difference; lines already laid out keep
// their places). Positions are relative to the available rectangle's
// top-left corner. Runs measured 0 by 0 take no place.
//
// GUI thread only.
#pragma once

#include "RIRIDLibraries/ririd/Source/IFormatter.h"
#include "RIRIDLibraries/ririd/Source/IGraphicalEntity.h"

class SimpleFormatter : public IFormatter {
 public:
  SimpleFormatter() = default;
  SimpleFormatter(int horizontal, int vertical) : horizontal_(horizontal), vertical_(vertical) {}

  void format(RenderTargetPtr target, const plat::Rect* available, EntityPtr source) override;
  void setOwner(IGraphicalEntity* owner) override { owner_ = owner; }
  void setHorizontalAlignment(int a) override { horizontal_ = a; }
  void setVerticalAlignment(int a) override { vertical_ = a; }
  int getHorizontalAlignment() const override { return horizontal_; }
  int getVerticalAlignment() const override { return vertical_; }

 private:
  void alignLine(IGraphicalEntity* line, const RenderTargetPtr& target, int availableWidth,
                 int largestDescent, plat::Rect* lineRect) const;

  IGraphicalEntity* owner_ = nullptr;
  int horizontal_ = 0;
  int vertical_ = 0;
};
