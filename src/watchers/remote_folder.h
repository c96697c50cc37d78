#ifndef CORVANE_WATCHERS_REMOTE_FOLDER_H_
#define CORVANE_WATCHERS_REMOTE_FOLDER_H_

#include <string>

namespace corvane {

// Whether `folder` lies on a network drive (Windows): a mapped network
// drive, or a UNC path "\\server\share\...". Windows reports only the
// changes made through this machine, and the share's client caches file
// sizes and times, so such folders are polled and their files given time to
// settle (see watch_method.h and attribute_cache.h). A folder whose drive
// cannot be told is taken as local.
bool is_remote_folder(const std::string& folder);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_REMOTE_FOLDER_H_
