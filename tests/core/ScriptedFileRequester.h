// A file requester for tests: answers are queued in advance and every
// query is kept. A query without a queued answer is cancelled.
#pragma once

#include <deque>
#include <vector>

#include "core/FileRequester.h"

class ScriptedFileRequester : public FileRequesterHook {
 public:
  ScriptedFileRequester() { setFileRequesterHook(this); }
  ~ScriptedFileRequester() override { setFileRequesterHook(nullptr); }

  void queue(std::filesystem::path path, int filterIndex = 0, bool raw = false) {
    FileRequesterAnswer a;
    a.paths.push_back(std::move(path));
    a.filterIndex = filterIndex;
    a.rawImport = raw;
    answers.push_back(a);
  }
  void queueCancel() { answers.push_back({}); }

  FileRequesterAnswer ask(const FileRequesterQuery& query) override {
    queries.push_back(query);
    if (answers.empty()) return {};
    FileRequesterAnswer a = answers.front();
    answers.pop_front();
    return a;
  }

  std::deque<FileRequesterAnswer> answers;
  std::vector<FileRequesterQuery> queries;
};
