// The designer part of every skinned dialog: the name registry in which the
// dialog's code registers its controls, the control records of the dialog's
// description, the values of its section "dialog", the template file
// entries it uses and its layout manager. As a listener accumulator it
// tells the run-time designer and the program's dialog classes about its
// events (QVDesignerListener.h).
//
// Template file entries are shared through the template cache: the designer
// holds one use of each and gives back only its own use, so other dialogs
// naming the same file keep the entry.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVLayoutManager.h"
#include "RIRIDLibraries/ririd/Source/QVDesignerListener.h"
#include "platform/ui/wnd/Window.h"

class CQVControlTemplateCacheEntry;
class CQVIniFileReader;
struct tagsQVDialogTemplate;

constexpr uint32_t QVBDD_FLAG_NONE = 0, QVBDD_FLAG_USE_INI_Z_ORDER = 1,
                   QVBDD_FLAG_USE_DIALOG_CLIENT_POSITION = 2,
                   QVBDD_FLAG_IGNORE_VISTA_GLASS_FRAME = 4;

struct CQV_BeautyDialogDesignerRegistryEntry {
  std::string name;  // compared exactly, case included
  int32_t id = 0;    // never -1
  plat::WindowBehavior* object = nullptr;
  plat::HWND parent = nullptr;
};

struct CQV_BeautyDialogDesignerControlRecord {
  plat::WindowBehavior* object = nullptr;
  std::string type;
  std::string name;
  std::string templateName;
  plat::Rect rect;  // the parent's client coordinates
  bool create = false;
  bool valid = false;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string text;
  bool owned = false;
  bool general = false;
  plat::HWND window = nullptr;
  uint32_t designerState = 0;
};

struct CQV_BeautyDialogDesignerInfo {
  std::string name;
  std::string text;
  std::string templateName;
  plat::Rect dialogRect;
  plat::Rect clientRect;
  std::string controlTemplateFile;
  std::string dialogTemplateFile;
  std::string generalControlsFile;
  std::string flagText;
};

class CQV_BeautyDialogDesigner : public CQV_BeautyDialogDesignerListenerAccu {
 public:
  CQV_BeautyDialogDesigner();
  ~CQV_BeautyDialogDesigner() override;
  CQV_BeautyDialogDesigner(const CQV_BeautyDialogDesigner&) = delete;
  CQV_BeautyDialogDesigner& operator=(const CQV_BeautyDialogDesigner&) = delete;

  // Name registry.
  virtual bool RegisterControlName(const char* name, int id, plat::WindowBehavior* object,
                                   plat::HWND parent);
  virtual bool UnregisterControlName(const char* name, int id);
  virtual int GetControlId(const char* name) const;
  // nullopt when no entry has the id.
  virtual std::optional<std::string> GetControlName(int id) const;
  // The entry's object; else, for an id above 0, the permanent object of the
  // dialog's item with that id; else null.
  virtual plat::WindowBehavior* GetControlWindow(const char* name) const;
  virtual std::string GetNameOfWindow(const plat::WindowBehavior* object) const;
  virtual plat::HWND GetControlParent(const char* name) const;
  virtual bool ReleaseLayout();

  // Control records and the dialog information.
  int AppendControlRecord(const CQV_BeautyDialogDesignerControlRecord* record);
  int FindControlRecord(const char* name, CQV_BeautyDialogDesignerControlRecord* out) const;
  bool GetControlRecord(int index, CQV_BeautyDialogDesignerControlRecord* out) const;
  bool GetDialogInfo(CQV_BeautyDialogDesignerInfo* out) const;
  int GetControlRecordCount() const { return static_cast<int>(records_.size()); }
  int CaptureDialog();
  bool MakeRecordForChild(plat::HWND child, CQV_BeautyDialogDesignerControlRecord* record);

  // Template files.
  void ReloadTemplateFiles();
  CQVControlTemplateCacheEntry* FindTemplateEntry(const char* templateName) const;
  bool TemplateExists(const char* templateName) const;
  CQVControlTemplateCacheEntry* GetControlTemplateFile() const { return controlTemplates_; }
  CQVControlTemplateCacheEntry* GetDialogTemplateFile() const { return dialogTemplates_; }

  bool CheckControlName(const char* name, bool registeredWanted) const;
  // The library's glass-frame switch is on (never at start-up here), the
  // designer does not ignore it and the dialog is not a child window.
  bool IsGlassFrameMode() const;

  // Description files (CQV_BeautyDialogDescription.cpp). The folder ends in
  // a path separator; every file a description names lies in it.
  bool LoadDialogDescription(const char* folder, const char* fileName, plat::HWND dialog);
  virtual bool ReadDescription(CQVIniFileReader* reader);
  void ReadControls(CQVIniFileReader* reader);
  void ReadControlSections(CQVIniFileReader* reader, bool general);
  CQVIniFileReader* OpenGeneralControls();
  virtual void ReadAlignments(CQVIniFileReader* reader);
  bool ApplyAlignments();
  void RememberAlignmentText();
  const std::vector<std::string>& GetAlignmentLines() const { return alignmentLines_; }
  // Writes the designer's state over the existing description file after
  // renaming it to a dated backup; outPath and outBackupPath (either may be
  // null) receive the two paths.
  virtual bool WriteDescription(std::string* outPath, std::string* outBackupPath);

  // Controls from the records.
  virtual bool MakeControlObject(int index);
  virtual bool CreateControl(int index);
  virtual bool RemoveControl(int index, bool unsubclass);
  virtual int FindFreeControlId(plat::HWND parent, const char* name);
  void MakeAllControlObjects();
  void CreateAllControls();
  void RemoveAllControls(bool unsubclass);
  void ApplyDialogTemplate();
  static void AdjustTemplateForGlassFrame(tagsQVDialogTemplate* record);
  bool ApplyLayout(int width, int height);
  CQVLayoutManager* GetLayoutManager() const { return layout_.get(); }

  uint32_t GetDesignerFlags() const { return flags_; }
  void SetDesignerFlags(uint32_t flags) { flags_ = flags; }

  // The description's folder (ending in a path separator), where its
  // template files are looked up, and the values of its section "dialog";
  // the reader of description files fills them.
  void SetDescriptionFolder(const std::string& folder);
  CQV_BeautyDialogDesignerInfo& DialogInfo() { return info_; }

 protected:
  // The dialog this designer is a part of (its window).
  virtual plat::HWND GetDesignerDialog() const { return dialog_; }
  void SetDesignerDialog(plat::HWND dialog) { dialog_ = dialog; }

 private:
  const CQV_BeautyDialogDesignerRegistryEntry* findEntry(const char* name) const;
  std::string descriptionPath() const { return folder_ + fileName_; }
  bool createKnown(CQV_BeautyDialogDesignerControlRecord& r, plat::HWND parent);
  bool createUnknown(CQV_BeautyDialogDesignerControlRecord& r, plat::HWND parent);
  void placeAtBottom(plat::HWND window) const;
  plat::Rect childRect(plat::HWND child) const;
  void releaseTemplateFiles();

  std::vector<CQV_BeautyDialogDesignerRegistryEntry> registry_;
  std::vector<CQV_BeautyDialogDesignerControlRecord> records_;
  CQVControlTemplateCacheEntry* controlTemplates_ = nullptr;
  CQVControlTemplateCacheEntry* dialogTemplates_ = nullptr;
  std::string folder_;
  std::string fileName_;
  std::vector<std::string> alignmentLines_;
  std::unique_ptr<CQVLayoutManager> layout_;
  plat::HWND dialog_ = nullptr;
  uint32_t flags_ = 0;
  CQV_BeautyDialogDesignerInfo info_;
};

// Empty until the run-time designer lands; a base of every skinned dialog.
class CQV_BeautyDialogDesignerMode {
 public:
  virtual ~CQV_BeautyDialogDesignerMode() = default;
};
