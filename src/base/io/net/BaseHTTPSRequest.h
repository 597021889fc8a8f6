#pragma once
// Common base of the program's HTTPS requests. It carries no operations: callers hold the
// concrete request type; the base only lets request objects be owned through one type.

class BaseHTTPSRequest {
public:
    virtual ~BaseHTTPSRequest() = default;

protected:
    BaseHTTPSRequest() = default;
    BaseHTTPSRequest(const BaseHTTPSRequest&) = delete;
    BaseHTTPSRequest& operator=(const BaseHTTPSRequest&) = delete;
};
