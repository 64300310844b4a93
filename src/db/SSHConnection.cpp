/*
 * Implements the SSH tunnel. Connect sets up a libssh session, checks the host key, logs on, binds
 * a loopback listener, probes one forward, and then starts a thread running Impl::Run. Run polls
 * the listener, the session socket and every client socket. Accept opens one forward channel per
 * client, and Run copies bytes both ways between each socket and its channel, kept together as a
 * Pipe. Impl holds all state shared with that thread: lastError behind a mutex, and stop and alive
 * as atomics. Disconnect must stop and join the thread before it closes pipes, listener and
 * session.
 */
#include "db/SSHConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace veltrastor {

// Reads both the IPv4 and the IPv6 socket tables; a table that cannot be opened yields no rows. In
// each row the local field is hex address:hex port, so "10D9" is read as port 4313. The state
// field after the remote address must be 0A, the kernel's listen state.
bool IsLocalPortListening(int port) {
  for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      // "  0: 0100007F:10D9 00000000:0000 0A ..."
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      size_t local = line.find_first_not_of(' ', colon + 1);
      size_t sep = line.find(':', local);
      size_t sp = line.find(' ', sep);
      // sep is the colon inside the local address and sp is the blank after it; a row lacking
      // either is skipped.
      if (local == std::string::npos || sep == std::string::npos || sp == std::string::npos) continue;
      int p = static_cast<int>(std::strtol(line.substr(sep + 1, sp - sep - 1).c_str(), nullptr, 16));
      size_t remote = line.find_first_not_of(' ', sp);
      size_t st = line.find(' ', remote);
      if (st == std::string::npos) continue;
      size_t stb = line.find_first_not_of(' ', st);
      if (p == port && line.compare(stb, 2, "0A") == 0) return true;
    }
  }
  return false;
}

namespace {

struct Pipe {
  int fd = -1;
  ssh_channel channel = nullptr;
};

int ListenOn(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// send may write fewer bytes than asked, so it loops until all are written. EINTR retries; any
// other error returns false and the caller closes the pipe. MSG_NOSIGNAL keeps a vanished client
// from raising SIGPIPE.
bool SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// ssh_channel_write may take fewer bytes than asked. A result of zero or less counts as failure,
// so the loop cannot spin.
bool ChannelWriteAll(ssh_channel ch, const char* data, size_t n) {
  while (n > 0) {
    int w = ssh_channel_write(ch, data, static_cast<uint32_t>(n));
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Key size in bits; RSA read from the public key's modulus.
int KeyBits(ssh_key key) {
  switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519: return 256;
    case SSH_KEYTYPE_ECDSA_P256: return 256;
    case SSH_KEYTYPE_ECDSA_P384: return 384;
    case SSH_KEYTYPE_ECDSA_P521: return 521;
    case SSH_KEYTYPE_RSA: {
      char* b64 = nullptr;
      if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || !b64) return 0;
      std::string text(b64);
      ssh_string_free_char(b64);
      // Decoding only shrinks base64, so a buffer the size of the text always suffices.
      std::vector<unsigned char> blob(text.size());
      int len = EVP_DecodeBlock(blob.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
      if (len <= 0) return 0;
      // EVP_DecodeBlock counts '=' padding as output bytes, so len drops by one for each trailing
      // '='.
      while (!text.empty() && text.back() == '=') {
        text.pop_back();
        --len;
      }
      size_t pos = 0;
      // Reads one SSH wire field: a 4-byte big-endian length, then that many bytes. For example,
      // 00 00 00 07 gives size 7. It returns false when the header or the field runs past len.
      auto next = [&](size_t& start, size_t& size) {
        if (pos + 4 > static_cast<size_t>(len)) return false;
        size = (size_t(blob[pos]) << 24) | (size_t(blob[pos + 1]) << 16) | (size_t(blob[pos + 2]) << 8) | blob[pos + 3];
        start = pos + 4;
        pos = start + size;
        return pos <= static_cast<size_t>(len);
      };
      size_t s, n;
      // The RSA blob holds the type name, then e, then n. After three calls, s and n describe the
      // modulus.
      if (!next(s, n) || !next(s, n) || !next(s, n)) return 0;  // type, e, n
      while (n > 0 && blob[s] == 0) {
        ++s;
        --n;
      }
      if (n == 0) return 0;
      int bits = static_cast<int>(n * 8);
      // Counts significant bits. A 257-byte modulus with a leading 0x00 leaves 256 bytes, which is
      // 2048 bits, minus one for each leading zero bit of its top byte.
      for (unsigned char top = blob[s]; !(top & 0x80); top <<= 1) --bits;
      return bits;
    }
    default: return 0;
  }
}

}  // namespace

struct TSSHConnection::Impl {
  ssh_session session = nullptr;
  int listener = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  // Set by Connect once the probe forward works. Cleared by Run when the session drops, and by
  // Disconnect. Connected reads it.
  std::atomic<bool> alive{false};
  std::vector<Pipe> pipes;
  mutable std::mutex errorMutex;
  std::string lastError;
  std::string destHost;
  int destPort = 0;
  int localPort = 0;
  std::string describe;

  // Guarded because Run writes lastError on the forwarding thread while LastForwardError reads it
  // on the caller's thread.
  void SetError(const std::string& e) {
    std::lock_guard<std::mutex> lock(errorMutex);
    lastError = e;
  }

  // Closes whichever half is still open and marks it closed (-1 or nullptr), so a second call on
  // the same pipe does nothing. Run erases a pipe once both halves are marked.
  void ClosePipe(Pipe& p) {
    if (p.channel) {
      if (ssh_channel_is_open(p.channel)) {
        ssh_channel_send_eof(p.channel);
        ssh_channel_close(p.channel);
      }
      ssh_channel_free(p.channel);
      p.channel = nullptr;
    }
    if (p.fd >= 0) {
      ::close(p.fd);
      p.fd = -1;
    }
  }

  // Runs when the listener is readable and gives each client socket its own channel to
  // destHost:destPort. On refusal the client socket is closed at once, so the client sees its
  // connection end, and the message is kept for LastForwardError.
  void Accept() {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ssh_channel ch = ssh_channel_new(session);
    if (!ch || ssh_channel_open_forward(ch, destHost.c_str(), destPort, "127.0.0.1", localPort) != SSH_OK) {
      std::string e = "SSH server " + describe + " refused to forward to " + destHost + ":" + IntToStr(destPort) +
                      ": " + ssh_get_error(session);
      TLog::Global().Error(e);
      SetError(e);
      if (ch) ssh_channel_free(ch);
      ::close(fd);
      // A refusal caused by a dropped session marks the tunnel dead.
      if (!ssh_is_connected(session)) alive = false;
      return;
    }
    pipes.push_back({fd, ch});
  }

  // Each round rebuilds the poll set: index 0 is the listener and 1 is the session socket, which
  // wakes the loop when SSH data arrives. Pipe i then sits at index i + 2. The 50 ms timeout
  // bounds how long Disconnect waits for stop to be noticed.
  void Run() {
    std::vector<char> buf(32 * 1024);
    std::vector<pollfd> fds;
    while (!stop) {
      fds.clear();
      fds.push_back({listener, POLLIN, 0});
      fds.push_back({ssh_get_fd(session), POLLIN, 0});
      for (auto& p : pipes) fds.push_back({p.fd, POLLIN, 0});
      int r = ::poll(fds.data(), fds.size(), 50);
      if (r < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) Accept();
      // Pipes that Accept added in this round have no poll entry yet; the i + 2 < fds.size() bound
      // skips them until the next round.
      for (size_t i = 0; i < pipes.size() && i + 2 < fds.size(); ++i) {
        Pipe& p = pipes[i];
        if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(p.fd, buf.data(), buf.size(), 0);
        if (n > 0) {
          if (!ChannelWriteAll(p.channel, buf.data(), static_cast<size_t>(n))) ClosePipe(p);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          ClosePipe(p);
        }
      }
      // Channel to socket: each channel is drained without blocking until it has nothing more. The
      // pipe is then closed on an error, EOF or a closed channel.
      for (auto& p : pipes) {
        if (!p.channel) continue;
        for (;;) {
          int n = ssh_channel_read_nonblocking(p.channel, buf.data(), static_cast<uint32_t>(buf.size()), 0);
          if (n > 0) {
            if (!SendAll(p.fd, buf.data(), static_cast<size_t>(n))) {
              ClosePipe(p);
              break;
            }
            continue;
          }
          if (n == SSH_ERROR || ssh_channel_is_eof(p.channel) || ssh_channel_is_closed(p.channel)) ClosePipe(p);
          break;
        }
      }
      // Removes pipes whose socket and channel are both closed, only after both directions have
      // been served this round.
      std::erase_if(pipes, [](const Pipe& p) { return p.fd < 0 && !p.channel; });
      // The message is raised only in the first round that sees the drop, while alive is still
      // true.
      if (!ssh_is_connected(session)) {
        if (alive) {
          std::string e = "The SSH connection to " + describe + " was closed";
          TLog::Global().Error(e);
          SetError(e);
        }
        alive = false;
      }
    }
    // Whether the loop ended by stop or by a poll error, every pipe is closed here on the
    // forwarding thread.
    for (auto& p : pipes) ClosePipe(p);
    pipes.clear();
  }
};

TSSHConnection::TSSHConnection() : impl_(std::make_unique<Impl>()) {}

TSSHConnection::~TSSHConnection() { Disconnect(); }

std::string TSSHConnection::Describe() const { return Host + ":" + IntToStr(Port); }

bool TSSHConnection::Connected() const { return impl_->session != nullptr && impl_->alive; }

std::string TSSHConnection::LastForwardError() const {
  std::lock_guard<std::mutex> lock(impl_->errorMutex);
  return impl_->lastError;
}

// Joins the thread first so that the pipes and session are never touched from two threads. It
// resets stop so a later Connect can start a new thread. Each step is skipped when its part is not
// open, so the destructor and Connect call it unconditionally.
void TSSHConnection::Disconnect() {
  Impl& d = *impl_;
  d.stop = true;
  if (d.thread.joinable()) d.thread.join();
  d.stop = false;
  d.alive = false;
  for (auto& p : d.pipes) d.ClosePipe(p);
  d.pipes.clear();
  if (d.listener >= 0) {
    ::close(d.listener);
    d.listener = -1;
  }
  if (d.session) {
    ssh_disconnect(d.session);
    ssh_free(d.session);
    d.session = nullptr;
  }
}

// Order: session options, TCP connect, host-key check, logon, listener, probe forward, thread.
// Every failure after the session exists goes through fail, which disconnects before raising, so
// nothing stays open.
void TSSHConnection::Connect() {
  Disconnect();
  Impl& d = *impl_;
  d.SetError("");
  d.describe = Describe();
  const std::string where = "SSH server " + Describe();
  if (Trim(Host).empty()) throw Error("Can not connect to SSH server: no SSH host given");
  d.session = ssh_new();
  if (!d.session) throw Error("Can not connect to " + where + ": out of memory");
  long timeout = TimeoutSeconds;
  int port = Port;
  int off = 0, on = 1;
  std::string knownHosts = KnownHostsFile.empty() ? AppDataFolder("Veltrastor") + "known_hosts" : KnownHostsFile;
  ssh_options_set(d.session, SSH_OPTIONS_HOST, Host.c_str());
  ssh_options_set(d.session, SSH_OPTIONS_PORT, &port);
  if (!UserName.empty()) ssh_options_set(d.session, SSH_OPTIONS_USER, UserName.c_str());
  ssh_options_set(d.session, SSH_OPTIONS_TIMEOUT, &timeout);
  // The user's ssh config file is not read, so only the options set here apply. The same file
  // serves as both the user and the global known_hosts.
  ssh_options_set(d.session, SSH_OPTIONS_PROCESS_CONFIG, &off);
  ssh_options_set(d.session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
  ssh_options_set(d.session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.c_str());
  ssh_options_set(d.session, SSH_OPTIONS_NODELAY, &on);
  auto fail = [&](const std::string& message) {
    Disconnect();
    throw Error(message);
  };
  if (ssh_connect(d.session) != SSH_OK) fail("Can not connect to " + where + ": " + ssh_get_error(d.session));

  // The server's key against the known_hosts file.
  switch (ssh_session_is_known_server(d.session)) {
    case SSH_KNOWN_HOSTS_OK: break;
    // A changed key, or a stored key of another type, ends the connect without asking the user.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      fail("The host key of " + where + " does not match the key stored for it in " + knownHosts +
           "; the connection is refused.");
      break;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
      ssh_key key = nullptr;
      if (ssh_get_server_publickey(d.session, &key) != SSH_OK) fail("Can not read the host key of " + where);
      unsigned char* hash = nullptr;
      size_t hlen = 0;
      std::string fingerprint;
      if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == 0) {
        char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        if (fp) fingerprint = fp;
        ssh_string_free_char(fp);
        ssh_clean_pubkey_hash(&hash);
      }
      int bits = KeyBits(key);
      ssh_key_free(key);
      const std::string question =
          "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
          fingerprint + ".\r\nKey length: " + IntToStr(bits) + " bits.\r\nAre you sure you want to continue connecting?";
      // With no prompt, or any answer other than Ok, the key is refused; Cancel is the default
      // answer.
      PromptAnswer answer = prompt_ ? prompt_->Ask("Veltrastor", question, PromptButtons::OkCancel, PromptAnswer::Cancel)
                                    : PromptAnswer::Cancel;
      if (answer != PromptAnswer::Ok)
        fail("The host key of " + where + " is not known (" + fingerprint + ") and was not accepted; the connection is refused.");
      // Creates the known_hosts folder before libssh writes the accepted key into it.
      size_t slash = knownHosts.rfind('/');
      if (slash != std::string::npos) ForceFolders(knownHosts.substr(0, slash + 1));
      if (ssh_session_update_known_hosts(d.session) != SSH_OK)
        fail("Can not store the host key of " + where + " in " + knownHosts + ": " + ssh_get_error(d.session));
      break;
    }
    // Any other result, such as an error reading the known_hosts file, ends the connect.
    default: fail("Can not check the host key of " + where + ": " + ssh_get_error(d.session));
  }

  // Logon.
  bool authed = false;
  std::string authError;
  // The password is tried first. The key file is tried only when there is no password or it was
  // refused, and authError keeps the last failure for the message.
  if (!Password.empty()) {
    authed = ssh_userauth_password(d.session, nullptr, Password.c_str()) == SSH_AUTH_SUCCESS;
    if (!authed) authError = ssh_get_error(d.session);
  }
  if (!authed && !PrivateKeyFile.empty()) {
    ssh_key priv = nullptr;
    if (ssh_pki_import_privkey_file(PrivateKeyFile.c_str(), nullptr, nullptr, nullptr, &priv) == SSH_OK) {
      authed = ssh_userauth_publickey(d.session, nullptr, priv) == SSH_AUTH_SUCCESS;
      if (!authed) authError = ssh_get_error(d.session);
      ssh_key_free(priv);
    } else {
      authError = "can not read the key file " + PrivateKeyFile;
    }
  }
  if (!authed)
    fail(where + " refused the logon of user '" + UserName + "'" + (authError.empty() ? "" : ": " + authError));

  // A free local port: LocalPort and the 19 after it.
  int listener = -1;
  // Tries LocalPort through LocalPort + 19. With 4217 taken, 4218 is used and written back to
  // LocalPort, so callers connect there.
  for (int i = 0; i < 20 && listener < 0; ++i) {
    int p = LocalPort + i;
    if (IsLocalPortListening(p)) continue;
    listener = ListenOn(p);
    if (listener >= 0) LocalPort = p;
  }
  if (listener < 0) fail("Can not use SSH tunneling: bing listen port error.");
  d.listener = listener;
  // An empty or blank DestHost sends the forward to the SSH host itself.
  d.destHost = Trim(DestHost).empty() ? Host : Trim(DestHost);
  d.destPort = DestPort;
  d.localPort = LocalPort;

  // One forward now, so that a server that refuses forwarding says so here.
  ssh_channel probe = ssh_channel_new(d.session);
  if (!probe || ssh_channel_open_forward(probe, d.destHost.c_str(), d.destPort, "127.0.0.1", LocalPort) != SSH_OK) {
    std::string e = ssh_get_error(d.session);
    if (probe) ssh_channel_free(probe);
    fail(where + " refused to forward to " + d.destHost + ":" + IntToStr(d.destPort) + ": " + e);
  }
  // The probe only tests the server's consent, so it is closed at once.
  ssh_channel_close(probe);
  ssh_channel_free(probe);

  // alive is set before the thread starts, so a drop seen in Run's first round is reported. The
  // thread holds Impl by reference; the destructor's Disconnect joins it before impl_ is freed.
  d.alive = true;
  d.thread = std::thread([&d] { d.Run(); });
}

}  // namespace veltrastor
