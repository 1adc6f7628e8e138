"""GET requests to a server on this machine."""
import http.client


def request(port, path, headers=None):
    """(status, headers, body) of GET path from 127.0.0.1:port."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.headers, response.read()
    finally:
        connection.close()


def get(port, path):
    """(status, body) of GET path from 127.0.0.1:port."""
    status, _, body = request(port, path)
    return status, body
