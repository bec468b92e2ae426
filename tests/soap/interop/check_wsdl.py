#!/usr/bin/python3
"""Checks the WSDL and the requests of korva-soap with two toolkits we did not write.

For every registered interface: the WSDL that `korva-soap wsdl` writes loads in
zeep, which resolves every message, element and type; for one operation per
interface, zeep's request envelope and korva-soap's are the same canonical XML;
and korva-soap's request body is valid against the WSDL's schema (xmlschema).

usage: check_wsdl.py KORVA_SOAP_BINARY
"""

import datetime
import decimal
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import xmlschema
import zeep
import zeep.transports
from lxml import etree

ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
XSD = "http://www.w3.org/2001/XMLSchema"
WSDL = "http://schemas.xmlsoap.org/wsdl/"

# interface: (operation, arguments as korva-soap takes them, zeep's form where it differs)
CASES = {
    "SiviraFullWebServiceSoap": ("Autenticar", {"Login": "joão", "Senha": "s<&>\"'"}, None),
    "SiviraFullWebServiceHttpGet": ("RetornarStatusVeiculo",
                                    {"Login": "l", "Senha": "s", "Placa": "ABC1D23"}, None),
    "SiviraFullWebServiceHttpPost": ("CancelarViagem",
                                     {"Login": "l", "Senha": "s", "IdViagem": "12",
                                      "Identificador": "i", "Cnpj": "c", "Anomalia": "a"}, None),
    "LeitorCarnesWS": ("xml", {"xml": "<a>&amp;</a>", "codigoEmpresa": "12", "senha": "k"},
                       None),
    "IXVQCep": ("ConsultaEndereco", {"pHashAut": "h", "endereco": "Rua A", "bairro": "Centro",
                                     "nome_munic": "Chapecó", "uf": "SC", "limit": 10,
                                     "pInfo": "i"}, None),
    "ICargas": ("AgruparCargas", {"ProtocoloCargas": [1, -2, 2147483647]},
                {"ProtocoloCargas": {"int": [1, -2, 2147483647]}}),
    "INFe": ("EnviarArquivoXMLNFe", {"arquivo": [60, 120, 47, 62, 0, 255]},
             {"arquivo": bytes([60, 120, 47, 62, 0, 255])}),
    "ICTe": ("AnularCTe", {"protocoloCTe": 5, "dataEventoDesacordo": "15/12/2026",
                           "valorCTeSustituicao": "1234567890.12345", "cnpjTomador": None,
                           "observacaoCTeAnulacao": "a", "observacaoCTeSustituicao": "b"},
             {"protocoloCTe": 5, "dataEventoDesacordo": "15/12/2026",
              "valorCTeSustituicao": decimal.Decimal("1234567890.12345"),
              "cnpjTomador": None,
              "observacaoCTeAnulacao": "a", "observacaoCTeSustituicao": "b"}),
    "IMDFe": ("AtualizarSituacaoMDFeAquaviario",
              {"chaveMDFe": "k", "statusMDFe": "Autorizado", "protocolo": "p",
               "dataEvento": "2026-12-15T10:20:30", "mensagemRetornoSefaz": "m", "motivo": "x"},
              {"chaveMDFe": "k", "statusMDFe": "Autorizado", "protocolo": "p",
               "dataEvento": datetime.datetime(2026, 12, 15, 10, 20, 30),
               "mensagemRetornoSefaz": "m", "motivo": "x"}),
    "InvoiceCareServicesSoap": ("ObterListagemNFe", {"userName": "u", "Password": "p",
                                                     "tipoNfe": 2, "PeriodoMesAno": "12/2026"},
                                None),
    "IXVQ": ("ConsultaNotasDestinadas", {"grupo": "g", "cnpj": "c", "datainicial": "a",
                                         "datafinal": "b", "limit": 3, "customwhere": "w"},
             None),
    "VisiLog_Rotas_PRO_WSSoap": ("getRotasPer", {"SeacAut": "s", "Lote": "l", "status": "st",
                                                 "codRota": "r", "dateI": "d1", "dateF": "d2"},
                                 None),
    "ISMP": ("BuscaSMP", {"token": 7, "buscaSMPModeloIntegracao": {
        "AnoSMP": 2026, "IdSMP": "9223372036854775807", "NumeroSMP": 5}},
        {"token": 7, "buscaSMPModeloIntegracao": {
            "AnoSMP": 2026, "IdSMP": 9223372036854775807, "NumeroSMP": 5}}),
    "WSTransacional": ("execute", {"arg0": {"context": "ctx", "fields": [
        {"key": "a", "value": "x"}, {"key": "b", "value": "y"}]}}, None),
    "ATMWebSvrPortType": ("averbaNFe", {"usuario": "u", "senha": "s", "codatm": "c",
                                        "xmlNFe": "<nfe>ção</nfe>"}, None),
}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def canonical(xml, rpc):
    root = etree.fromstring(xml)
    if rpc:
        # The SOAP encoding's annotations, which zeep does not write: the
        # encodingStyle of the call element and the xsi:type of its accessors.
        call = root.find("{%s}Body" % ENV)[0]
        call.attrib.pop("{%s}encodingStyle" % ENV, None)
        for accessor in call:
            accessor.attrib.pop("{%s}type" % XSI, None)
    return ET.canonicalize(etree.tostring(root), rewrite_prefixes=True, strip_text=True)


def resolve_all(client):
    """Make zeep resolve every operation's messages, elements and types."""
    count = 0
    for service in client.wsdl.services.values():
        for port in service.ports.values():
            for operation in port.binding._operations.values():
                operation.input.signature()
                operation.output.signature()
                count += 1
    for schema_type in client.wsdl.types.types:
        schema_type.signature(schema=client.wsdl.types)
    for element in client.wsdl.types.elements:
        element.signature(schema=client.wsdl.types)
    return count


# The SOAP encoding schema that an rpc/encoded WSDL refers to, from
# xmlschema's own copy: the tests never reach the network.
SOAP_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/"
SOAP_ENCODING_XSD = os.path.join(os.path.dirname(xmlschema.__file__),
                                 "schemas", "WSDL", "soap-encoding.xsd")


class OfflineTransport(zeep.transports.Transport):
    def load(self, url):
        if url.rstrip("/") == SOAP_ENCODING.rstrip("/"):
            with open(SOAP_ENCODING_XSD, "rb") as f:
                return f.read()
        return super().load(url)


def validate(wsdl_path, request, rpc, operation):
    """korva-soap's request body against the WSDL's schemas (all of wsdl:types as one set)."""
    wsdl = etree.parse(wsdl_path).getroot()
    sources = [etree.tostring(s).decode() for s in wsdl.iter("{%s}schema" % XSD)]
    schema = xmlschema.XMLSchema(sources or ['<schema xmlns="%s"/>' % XSD])
    call = etree.fromstring(request).find("{%s}Body" % ENV)[0]
    if not rpc:
        schema.validate(etree.tostring(call).decode())
        return
    # RPC: every accessor against the type of its message part.
    message = wsdl.find("{%s}message[@name='%sSoapIn']" % (WSDL, operation))
    parts = {p.get("name"): p for p in message}
    for accessor in call:
        part = parts[accessor.tag]
        prefix, local = part.get("type").split(":")
        xsd_type = schema.maps.types["{%s}%s" % (part.nsmap[prefix], local)]
        if xsd_type.has_complex_content():
            raise AssertionError("%s: no RPC accessor of a class is expected" % operation)
        if not xsd_type.is_valid(accessor.text or ""):
            raise AssertionError("%s: %s is not a valid %s" % (operation, accessor.tag, local))


def main():
    korva = sys.argv[1]
    interfaces = run(korva, "list", "--interfaces").decode().split()
    missing = set(interfaces) ^ set(CASES)
    if missing:
        raise SystemExit("no case for / unknown interfaces: %s" % sorted(missing))
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in interfaces:
            path = os.path.join(tmp, name + ".wsdl")
            with open(path, "wb") as f:
                f.write(run(korva, "wsdl", name))
            try:
                client = zeep.Client(path, transport=OfflineTransport())
                operations = resolve_all(client)
                operation, arguments, zeep_arguments = CASES[name]
                ours = run(korva, "envelope", name, operation, json.dumps(arguments))
                theirs = etree.tostring(client.create_message(
                    client.service, operation, **(zeep_arguments or arguments)))
                binding = next(iter(client.wsdl.bindings.values()))
                rpc = binding._operations[operation].style == "rpc"
                if canonical(ours, rpc) != canonical(theirs, rpc):
                    raise AssertionError("%s differs:\nours   %s\nzeep's %s" % (
                        operation, canonical(ours, rpc), canonical(theirs, rpc)))
                validate(path, ours, rpc, operation)
                print("ok %s: %d operations, %s checked" % (name, operations, operation))
            except Exception as e:  # report every interface, then fail
                failures.append("%s: %s: %s" % (name, type(e).__name__, e))
                print("FAIL " + failures[-1])
    if failures:
        raise SystemExit("%d interface(s) failed" % len(failures))


if __name__ == "__main__":
    main()
