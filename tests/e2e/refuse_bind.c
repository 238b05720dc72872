/* Preloaded into vidora-headless by a test: every bind() fails as if the
   address were taken, which is how a start-up failure of the media server
   is provoked on demand. */
#include <errno.h>
#include <sys/socket.h>

int bind(int fd, const struct sockaddr* address, socklen_t length) {
  (void)fd;
  (void)address;
  (void)length;
  errno = EADDRINUSE;
  return -1;
}
