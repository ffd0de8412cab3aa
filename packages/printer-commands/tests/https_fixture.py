# A loopback HTTPS server for the picture loading tests. Usage: https_fixture.py CERT KEY PORTFILE
# Prints nothing; writes the bound port to PORTFILE once listening. Paths:
#   /ten       10 bytes          /big      3 MB          /missing   404
#   /empty     empty body        /to-http  302 to a plain http address
import http.server, ssl, sys

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        bodies = {"/ten": b"0123456789", "/big": b"x" * 3000000, "/empty": b""}
        if self.path in bodies:
            body = bodies[self.path]
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:9/ten")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_response(404)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not found")

    def log_message(self, *args):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
server.handle_error = lambda *args: None  # clients that stop reading are expected here
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[3] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[3] + ".tmp", sys.argv[3])
server.serve_forever()
