// The layout interface of the markup renderer: a formatter arranges the
// runs of a source entity into lines within an available width and fills
// its owner composite with the result (SimpleFormatter.h).
//
// GUI thread only.
#pragma once

#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/ui/gdi/Geometry.h"

class IGraphicalEntity;
class IRenderTarget;

class IFormatter {
 public:
  virtual ~IFormatter() = default;
  virtual void format(SmartPointer<IRenderTarget> target, const plat::Rect* available,
                      SmartPointer<IGraphicalEntity> source) = 0;
  virtual void setOwner(IGraphicalEntity* owner) = 0;
  // 0 left, 1 center, 2 right.
  virtual void setHorizontalAlignment(int alignment) = 0;
  // 0 top, 1 center, 2 bottom; kept and reported, it moves nothing.
  virtual void setVerticalAlignment(int alignment) = 0;
  virtual int getHorizontalAlignment() const = 0;
  virtual int getVerticalAlignment() const = 0;
};

using FormatterPtr = SmartPointer<IFormatter>;
