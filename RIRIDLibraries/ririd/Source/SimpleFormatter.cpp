#include "RIRIDLibraries/ririd/Source/SimpleFormatter.h"

#include <algorithm>

void SimpleFormatter::format(RenderTargetPtr target, const plat::Rect* available,
                             EntityPtr source) {
  if (owner_ == nullptr) return;
  owner_->removeAllChildren();
  if (!source || available == nullptr) return;
  const int availableWidth = available->right - available->left;
  bool newLine = true, firstItem = true;
  int largestDescent = 0;
  plat::Rect lineRect{0, 0, 0, 0};
  int lineOriginY = 0;
  int runningWidth = 0;
  FormattingEntity* block = nullptr;
  FormattingEntity* line = nullptr;
  // A line is aligned once, when it closes: with the largest descent as it
  // stood when its last run came in. A line without runs keeps the previous
  // line's rectangle.
  bool lineHasRuns = false;
  int lineDescent = 0;
  auto closeLine = [&] {
    if (line != nullptr && lineHasRuns)
      alignLine(line, target, availableWidth, lineDescent, &lineRect);
    lineHasRuns = false;
  };
  for (int i = 0; i < source->getChildCount(); ++i) {
    EntityPtr item;
    source->getChild(&item, i);
    if (!item) continue;
    if (item->isComposite()) {
      owner_->addChild(item);
      continue;
    }
    plat::Rect r;
    item->measure(&r, target);
    const int w = r.right - r.left, h = r.bottom - r.top;
    largestDescent = std::max(largestDescent, item->getDescent());
    if (availableWidth < w + runningWidth || item->isLineBreak()) newLine = true;
    if (firstItem) {
      block = new FormattingEntity();
      const plat::Point origin{0, 0};
      block->setPosition(&origin);
      owner_->addChild(EntityPtr(block));
      firstItem = false;
    }
    if (newLine) {
      closeLine();
      lineOriginY += lineRect.bottom - lineRect.top;
      runningWidth = 0;
      line = new FormattingEntity();
      const plat::Point origin{0, lineOriginY};
      line->setPosition(&origin);
      block->addChild(EntityPtr(line));
      newLine = false;
    }
    if (!item->isLineBreak() && (h > 0 || w > 0)) {
      line->addChild(item);
      lineHasRuns = true;
      lineDescent = largestDescent;
    }
    runningWidth += w;
  }
  closeLine();
}

void SimpleFormatter::alignLine(IGraphicalEntity* line, const RenderTargetPtr& target,
                                int availableWidth, int largestDescent,
                                plat::Rect* lineRect) const {
  plat::Point origin;
  line->getPosition(&origin);
  plat::Rect m;
  line->measure(&m, target);
  const int W = m.right - m.left, H = m.bottom - m.top;
  int x = 0;
  if (horizontal_ == 1)
    x = (availableWidth - W) / 2;
  else if (horizontal_ == 2)
    x = availableWidth - W;
  *lineRect = plat::Rect{x, 0, x + W, H};
  for (int i = 0; i < line->getChildCount(); ++i) {
    EntityPtr run;
    line->getChild(&run, i);
    plat::Rect b;
    run->getBounds(&b);
    const int d = run->getDescent();
    const int y = origin.y + H - (b.bottom - b.top) + d - largestDescent;
    run->setPosition(&x, &y);
    x += b.right - b.left;
  }
}
