#pragma once

#include "model/FilePlaylistItem.h"

#include <utility>
#include <vector>

// Replaces the file-item factory's registry for the life of the object and
// puts the registered kinds back afterwards.
class TFileItemClassesScope {
public:
    explicit TFileItemClassesScope(std::vector<TFileItemClassRef> kinds) : FSaved(std::move(FileItemClasses()))
    {
        FileItemClasses() = std::move(kinds);
    }
    ~TFileItemClassesScope() { FileItemClasses() = std::move(FSaved); }
    TFileItemClassesScope(const TFileItemClassesScope&) = delete;
    TFileItemClassesScope& operator=(const TFileItemClassesScope&) = delete;

private:
    std::vector<TFileItemClassRef> FSaved;
};
