#pragma once
// A local HTTPS service for the reporter's tests: it records every request (method, path, header
// lines in order, body) and answers by path from the test's table.

#include "base/net/TlsTestServer.h"

#include <strings.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Received {
    std::string method;
    std::string path;
    std::vector<std::string> headers;  // "Name: value", in order
    std::string body;

    std::string header(const std::string& name) const {
        for (const std::string& line : headers) {
            if (line.size() > name.size() + 1 && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
                line[name.size()] == ':')
                return line.substr(name.size() + 2);
        }
        return "<none>";
    }
    // Header names in order, without those libcurl adds itself.
    std::vector<std::string> headerNames() const {
        std::vector<std::string> names;
        for (const std::string& line : headers) {
            std::string name = line.substr(0, line.find(':'));
            if (name != "Host" && name != "Accept" && name != "Content-Length" && name != "Expect" &&
                name != "User-Agent")
                names.push_back(name);
        }
        return names;
    }
};

// An HTTPS service that records every request and answers by path.
class RecordingService {
public:
    bool start(const testtls::KeyPair& identity) {
        server_.setHandler([this](const std::string& head, const std::string& body) {
            Received r;
            std::istringstream lines(head);
            std::string line;
            std::getline(lines, line);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            r.method = line.substr(0, line.find(' '));
            size_t start = line.find(' ') + 1;
            r.path = line.substr(start, line.find(' ', start) - start);
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) r.headers.push_back(line);
            }
            r.body = body;
            std::lock_guard<std::mutex> guard(lock_);
            received_.push_back(r);
            std::string path = r.path.substr(0, r.path.find('?'));
            auto answer = answers_.find(path);
            return answer == answers_.end() ? std::make_pair(404, std::string("no such path")) : answer->second;
        });
        return server_.start(identity);
    }
    std::string address() const { return "https://127.0.0.1:" + std::to_string(server_.port()); }
    void answer(const std::string& path, int status, const std::string& body) {
        std::lock_guard<std::mutex> guard(lock_);
        answers_[path] = {status, body};
    }
    // Answers path with a body of bytes made as it is sent (not recorded).
    void answerHuge(const std::string& path, uint64_t bytes) { server_.streamAnswer(path, bytes); }
    uint64_t hugeBytesSent() const { return server_.streamedBytes(); }
    std::vector<Received> take() {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Received> all;
        all.swap(received_);
        return all;
    }
    void reset() {
        std::lock_guard<std::mutex> guard(lock_);
        received_.clear();
        answers_.clear();
        server_.clearStreamedAnswers();
    }
    int connections() const { return server_.connectionsAccepted(); }
    // Ends the server's threads (joined, so none is left running or unjoined at exit).
    void stop() { server_.stop(); }

private:
    testtls::TlsTestServer server_;
    std::mutex lock_;
    std::vector<Received> received_;
    std::map<std::string, std::pair<int, std::string>> answers_;
};

}  // namespace
