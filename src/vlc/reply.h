#ifndef CORVANE_VLC_REPLY_H_
#define CORVANE_VLC_REPLY_H_

#include <map>
#include <string>

namespace corvane {

// An HTTP reply as it was received from VLC's web interface.
struct VLCReply {
  int status = 0;
  std::string body;
  // Header names as the server wrote them.
  std::multimap<std::string, std::string> headers;
};

}  // namespace corvane

#endif  // CORVANE_VLC_REPLY_H_
