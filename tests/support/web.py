"""One GET request to a server on this machine."""
import http.client


def get(port, path):
    """(status, body) of GET path from 127.0.0.1:port."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()
