// tagsQVMenuTemplate: the skinned menu's template record. It is the menu
// template record of the library defaults (CQVMenuTemplateRecord); this
// header gives it the template code's name and the menu's option and flag
// bits. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"

using tagsQVMenuTemplate = CQVMenuTemplateRecord;

constexpr uint32_t QVM_OPT_TEXTCOLOR = 0x1, QVM_OPT_TEXTFONT = 0x4, QVM_OPT_TEXTHEIGHT = 0x8,
                   QVM_OPT_HEADLINEITEM = 0x10, QVM_OPT_DEFAULTITEM = 0x20,
                   QVM_OPT_ITEMMARGINS = 0x40, QVM_OPT_MENUFLAGS = 0x80;
constexpr uint32_t QVM_FLG_OWNERDRAW = 0x1, QVM_FLG_WINDOWSSTYLE = 0x8, QVM_FLG_CUSTOMBKGND = 0x10,
                   QVM_FLG_CUSTOM_PICTURES = 0x20, QVM_FLG_NOPREFIX = 0x40,
                   QVM_FLG_NOMNEMONICS = 0x80;
constexpr uint32_t QVM_DEFAULT_FLAGS = 0x11;

// The defaults of a new menu template: the record's default state, options
// 0 and QVM_DEFAULT_FLAGS.
inline tagsQVMenuTemplate* InitMenuTemplate(tagsQVMenuTemplate* record) {
  if (record == nullptr) return nullptr;
  InitMenuTemplateRecord(record);
  record->options = 0;
  record->flags = QVM_DEFAULT_FLAGS;
  return record;
}
