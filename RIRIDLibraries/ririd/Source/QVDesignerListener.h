// The run-time designer's listener and its accumulator: 19 notifications
// that a skinned dialog raises while it reads its description, creates its
// controls and handles window messages. Every skinned dialog is an
// accumulator (through its designer base); controls and the program's dialog
// classes listen with a mask of the bits they care for.
//
// Listeners may change what the arguments point to (records, template
// copies, ids, results). Main thread only, like the dialogs that raise them.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "platform/ui/gdi/Geometry.h"

namespace plat {
struct WindowHandle;
class WindowBehavior;
}

class CQVIniFileReader;
class CQVControlTemplateCacheEntry;
class CQV_BeautyDialog;
struct CQV_BeautyDialogDesignerInfo;
struct CQV_BeautyDialogDesignerControlRecord;
struct tagSQVCFGUniButton;
struct tagSQVCFGStatic;
struct tagsQVEditTemplate;
struct tagSQVCFGFader;
struct tagNMHDR;

// The listener's notifications; the defaults do nothing and answer "no".
class CQV_BeautyDialogDesignerListener : public CQV_Listener {
 public:
  virtual void OnDesignerMessage(CQV_Sender*, const char* /*message*/) {}
  virtual void OnDesignerChanged(CQV_Sender*) {}
  virtual void OnDialogSectionRead(CQV_Sender*, CQV_BeautyDialogDesignerInfo*, CQVIniFileReader*) {}
  virtual void OnTemplatesLoaded(CQV_Sender*, CQVIniFileReader*,
                                 CQVControlTemplateCacheEntry* /*controls*/,
                                 CQVControlTemplateCacheEntry* /*dialogs*/) {}
  virtual void OnMakeControlObject(CQV_Sender*, const char* /*name*/, const plat::Rect&,
                                   bool /*create*/, plat::WindowBehavior** /*object*/) {}
  virtual void OnCreateControl(CQV_Sender*, const char* /*name*/, const char* /*templateName*/,
                               const plat::Rect&, bool /*create*/, plat::WindowHandle** /*window*/,
                               int* /*id*/, CQVControlTemplateCacheEntry* /*templateFile*/) {}
  virtual void OnControlRemoved(CQV_Sender*, const char* /*name*/, const plat::Rect&,
                                bool /*create*/) {}
  virtual bool OnAcceptControlType(CQV_Sender*, const char* /*type*/) { return true; }
  virtual void OnControlSectionRead(CQV_Sender*, CQV_BeautyDialogDesignerControlRecord*,
                                    CQVIniFileReader*) {}
  virtual void OnPrepareUniButton(CQV_Sender*, tagSQVCFGUniButton*, int* /*id*/,
                                  const char* /*name*/) {}
  virtual void OnPrepareStatic(CQV_Sender*, tagSQVCFGStatic*, int*, const char*) {}
  virtual void OnPrepareEdit(CQV_Sender*, tagsQVEditTemplate*, int*, const char*) {}
  virtual void OnPrepareFader(CQV_Sender*, tagSQVCFGFader*, int*, const char*) {}
  virtual void OnDescriptionLoaded(CQV_Sender*, CQVIniFileReader*) {}
  virtual void OnDialogTextChanged(CQV_Sender*, CQV_BeautyDialog*) {}
  virtual void OnDialogActivated(CQV_Sender*, CQV_BeautyDialog*, unsigned /*state*/,
                                 plat::WindowHandle* /*other*/, bool /*minimised*/) {}
  virtual bool OnDialogMessage(CQV_Sender*, int64_t* /*result*/, uint32_t /*message*/,
                               uint64_t /*wParam*/, int64_t /*lParam*/) {
    return false;
  }
  virtual std::string OnQueryText(CQV_Sender*, int64_t, int64_t, int64_t) { return {}; }
  virtual bool OnToolTipNeedText(CQV_Sender*, int /*controlId*/, tagNMHDR* /*header*/,
                                 int64_t* /*result*/) {
    return false;
  }
};

class CQV_BeautyDialogDesignerListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitDesignerChanged = 0x1;
  static constexpr uint32_t kBitDesignerMessage = 0x2;
  static constexpr uint32_t kBitMakeControlObject = 0x4;
  static constexpr uint32_t kBitCreateControl = 0x8;
  static constexpr uint32_t kBitControlRemoved = 0x10;
  static constexpr uint32_t kBitAcceptControlType = 0x20;
  static constexpr uint32_t kBitPrepareUniButton = 0x40;
  static constexpr uint32_t kBitTemplatesLoaded = 0x80;
  static constexpr uint32_t kBitDialogTextChanged = 0x100;
  static constexpr uint32_t kBitDialogActivated = 0x200;
  static constexpr uint32_t kBitPrepareStatic = 0x400;
  static constexpr uint32_t kBitDescriptionLoaded = 0x800;
  static constexpr uint32_t kBitPrepareEdit = 0x1000;
  static constexpr uint32_t kBitPrepareFader = 0x2000;
  static constexpr uint32_t kBitDialogSectionRead = 0x4000;
  static constexpr uint32_t kBitControlSectionRead = 0x8000;
  static constexpr uint32_t kBitDialogMessage = 0x10000;
  static constexpr uint32_t kBitQueryText = 0x20000;
  static constexpr uint32_t kBitToolTipNeedText = 0x40000;

  using L = CQV_BeautyDialogDesignerListener;

  virtual void NotifyDesignerMessage(CQV_Sender* s, const char* message) {
    NotifyAll<L>(kBitDesignerMessage, [&](L* l) { l->OnDesignerMessage(s, message); });
  }
  virtual void NotifyDesignerChanged(CQV_Sender* s) {
    NotifyAll<L>(kBitDesignerChanged, [&](L* l) { l->OnDesignerChanged(s); });
  }
  virtual void NotifyDialogSectionRead(CQV_Sender* s, CQV_BeautyDialogDesignerInfo* info,
                                       CQVIniFileReader* reader) {
    NotifyAll<L>(kBitDialogSectionRead, [&](L* l) { l->OnDialogSectionRead(s, info, reader); });
  }
  virtual void NotifyTemplatesLoaded(CQV_Sender* s, CQVIniFileReader* reader,
                                     CQVControlTemplateCacheEntry* controls,
                                     CQVControlTemplateCacheEntry* dialogs) {
    NotifyAll<L>(kBitTemplatesLoaded,
                 [&](L* l) { l->OnTemplatesLoaded(s, reader, controls, dialogs); });
  }
  virtual void NotifyMakeControlObject(CQV_Sender* s, const char* name, const plat::Rect& rect,
                                       bool create, plat::WindowBehavior** object) {
    NotifyAll<L>(kBitMakeControlObject,
                 [&](L* l) { l->OnMakeControlObject(s, name, rect, create, object); });
  }
  virtual void NotifyCreateControl(CQV_Sender* s, const char* name, const char* templateName,
                                   const plat::Rect& rect, bool create, plat::WindowHandle** window,
                                   int* id, CQVControlTemplateCacheEntry* templateFile) {
    NotifyAll<L>(kBitCreateControl, [&](L* l) {
      l->OnCreateControl(s, name, templateName, rect, create, window, id, templateFile);
    });
  }
  virtual void NotifyControlRemoved(CQV_Sender* s, const char* name, const plat::Rect& rect,
                                    bool create) {
    NotifyAll<L>(kBitControlRemoved, [&](L* l) { l->OnControlRemoved(s, name, rect, create); });
  }
  // AND: true when no listener objects.
  virtual bool NotifyAcceptControlType(CQV_Sender* s, const char* type) {
    return NotifyAnd<L>(kBitAcceptControlType,
                        [&](L* l) { return l->OnAcceptControlType(s, type); });
  }
  virtual void NotifyControlSectionRead(CQV_Sender* s,
                                        CQV_BeautyDialogDesignerControlRecord* record,
                                        CQVIniFileReader* reader) {
    NotifyAll<L>(kBitControlSectionRead, [&](L* l) { l->OnControlSectionRead(s, record, reader); });
  }
  virtual void NotifyPrepareUniButton(CQV_Sender* s, tagSQVCFGUniButton* copy, int* id,
                                      const char* name) {
    NotifyAll<L>(kBitPrepareUniButton, [&](L* l) { l->OnPrepareUniButton(s, copy, id, name); });
  }
  virtual void NotifyPrepareStatic(CQV_Sender* s, tagSQVCFGStatic* copy, int* id,
                                   const char* name) {
    NotifyAll<L>(kBitPrepareStatic, [&](L* l) { l->OnPrepareStatic(s, copy, id, name); });
  }
  virtual void NotifyPrepareEdit(CQV_Sender* s, tagsQVEditTemplate* copy, int* id,
                                 const char* name) {
    NotifyAll<L>(kBitPrepareEdit, [&](L* l) { l->OnPrepareEdit(s, copy, id, name); });
  }
  virtual void NotifyPrepareFader(CQV_Sender* s, tagSQVCFGFader* copy, int* id,
                                  const char* name) {
    NotifyAll<L>(kBitPrepareFader, [&](L* l) { l->OnPrepareFader(s, copy, id, name); });
  }
  virtual void NotifyDescriptionLoaded(CQV_Sender* s, CQVIniFileReader* reader) {
    NotifyAll<L>(kBitDescriptionLoaded, [&](L* l) { l->OnDescriptionLoaded(s, reader); });
  }
  virtual void NotifyDialogTextChanged(CQV_Sender* s, CQV_BeautyDialog* dialog) {
    NotifyAll<L>(kBitDialogTextChanged, [&](L* l) { l->OnDialogTextChanged(s, dialog); });
  }
  virtual void NotifyDialogActivated(CQV_Sender* s, CQV_BeautyDialog* dialog, unsigned state,
                                     plat::WindowHandle* other, bool minimised) {
    NotifyAll<L>(kBitDialogActivated,
                 [&](L* l) { l->OnDialogActivated(s, dialog, state, other, minimised); });
  }
  // First true: the first listener that takes the message ends the walk.
  virtual bool NotifyDialogMessage(CQV_Sender* s, int64_t* result, uint32_t message,
                                   uint64_t wParam, int64_t lParam) {
    return NotifyFirstTrue<L>(kBitDialogMessage, [&](L* l) {
      return l->OnDialogMessage(s, result, message, wParam, lParam);
    });
  }
  // First text: the first listener with a text that is not empty.
  virtual std::string NotifyQueryText(CQV_Sender* s, int64_t a, int64_t b, int64_t c) {
    return NotifyFirstText<L>(kBitQueryText, [&](L* l) { return l->OnQueryText(s, a, b, c); });
  }
  // OR: every listener is asked.
  virtual bool NotifyToolTipNeedText(CQV_Sender* s, int controlId, tagNMHDR* header,
                                     int64_t* result) {
    return NotifyOr<L>(kBitToolTipNeedText,
                       [&](L* l) { return l->OnToolTipNeedText(s, controlId, header, result); });
  }
};
