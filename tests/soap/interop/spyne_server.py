#!/usr/bin/python3
"""SOAP server for the interoperability tests, written with spyne.

Implements one or more operations of every service module, in document and
RPC style, each under a path of its own. Results echo what spyne read from
the request, so a test sees the arguments as this toolkit understood them.
Prints "port N" once listening on 127.0.0.1 (port 0 picks a free one).
"""

import logging
import sys
from decimal import Decimal as PyDecimal
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import (Application, Array, Boolean, ByteArray, ComplexModel, DateTime, Decimal,
                   Enum, Fault, Integer32, ServiceBase, Unicode, rpc)
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication
from spyne.util.wsgi_wrapper import WsgiMounter

DC = "http://schemas.datacontract.org/2004/07/"
TEMPURI = "http://tempuri.org/"
TRACKING = "http://ws.sivira.example/sivirafull/Service.asmx"
RUV = DC + "RUV.WebService"
ARRAYS = "http://schemas.microsoft.com/2003/10/Serialization/Arrays"
ENUMS = DC + "Dominio.Enumeradores"
APISUL_MODELO = DC + "ApisulLog.Integracao.Modelo"
APISUL_RETORNO = DC + "ApisulLog.Integracao.Modelo.Retorno"
APISUL_BASE = DC + "ApisulLog.Modelo.Retorno"
FREIGHTCARD = "http://transacional.cartaofrete.example"


def model(name, ns, fields, base=ComplexModel):
    """A spyne class with fields in wire order."""
    return type(name, (base,), {"__namespace__": ns, "__type_name__": name,
                                "_type_info": fields})


# Tracking provider.
Retorno = model("Retorno", TRACKING, [("Id", Integer32), ("Mensagem", Unicode),
                                      ("Identificador", Unicode)])


class SiviraSoap(ServiceBase):
    @rpc(Unicode, Unicode, _returns=Retorno, _out_variable_name="AutenticarResult")
    def Autenticar(ctx, Login, Senha):
        return Retorno(Id=len(Login or ""), Mensagem="%s/%s" % (Login, Senha))


class SiviraGet(ServiceBase):
    @rpc(Unicode, Unicode, _returns=Retorno, _out_variable_name="return")
    def Autenticar(ctx, Login, Senha):
        return Retorno(Id=7, Mensagem="rpc %s/%s" % (Login, Senha), Identificador="get")


# Meat traceability reader.
class Leitor(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, _returns=Unicode, _out_variable_name="xmlResult")
    def xml(ctx, xml, codigoEmpresa, senha):
        return "%s|%s|%s" % (xml, codigoEmpresa, senha)


# Postal-code lookup and NF-e documents of the application server (RPC).
CepStruct = model("CepStruct", "urn:ActionWebService", [
    ("cod_munic", Unicode), ("cep", Unicode), ("endereco", Unicode), ("uf", Unicode),
    ("nome_munic", Unicode), ("bairro", Unicode)])


class Cep(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, _returns=Array(CepStruct), _out_variable_name="return")
    def ConsultaCep(ctx, pHashAut, cep, pInfo):
        return [CepStruct(cod_munic="4205407", cep=cep, endereco="Rua %s" % pInfo, uf="SC",
                          nome_munic="Florianópolis", bairro=pHashAut),
                CepStruct(cod_munic="1", cep="2", endereco="", uf="", nome_munic="", bairro="")]


NFeStruct = model("NFeStruct", "urn:U_XVQ", [
    ("chave", Unicode), ("situacao", Unicode), ("serie", Unicode), ("dtautorizacao", Unicode),
    ("dtemissao", Unicode), ("dtcancelamento", Unicode), ("docdestinatario", Unicode),
    ("nomedestinatario", Unicode), ("cnpj", Unicode), ("nnf", Integer32), ("codnf", Integer32),
    ("xmldestinatario", Unicode), ("eventos", Integer32), ("email", Unicode)])


class Xvq(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, Unicode, Integer32, Unicode, _returns=Array(NFeStruct),
         _out_variable_name="return")
    def ConsultaNotasDestinadas(ctx, grupo, cnpj, datainicial, datafinal, limit, customwhere):
        return [NFeStruct(chave="%s-%d" % (grupo, i), situacao="A", serie="1",
                          dtautorizacao=datainicial, dtemissao=datafinal, dtcancelamento="",
                          docdestinatario=cnpj, nomedestinatario=customwhere, cnpj=cnpj,
                          nnf=i, codnf=1000 + i, xmldestinatario="<x/>", eventos=0,
                          email="a@b.example")
                for i in range(limit)]


# Freight-management platform (WCF data contracts).
def retorno_of(name, objeto):
    return model(name, RUV, [("CodigoMensagem", Integer32), ("DataRetorno", Unicode),
                             ("Mensagem", Unicode), ("Objeto", objeto), ("Status", Boolean)])


RetornoOfint = retorno_of("RetornoOfint", Integer32)
RetornoOfboolean = retorno_of("RetornoOfboolean", Boolean)
RetornoOfstring = retorno_of("RetornoOfstring", Unicode)
ArrayOfint = Array(Integer32).customize(__namespace__=ARRAYS, __type_name__="ArrayOfint")
StatusMDFe = Enum("Todos", "EmDigitacao", "Pendente", "Enviado", "Autorizado",
                  type_name="StatusMDFe").customize(__namespace__=ENUMS)


class Cargas(ServiceBase):
    @rpc(ArrayOfint, _returns=RetornoOfint, _out_variable_name="AgruparCargasResult")
    def AgruparCargas(ctx, ProtocoloCargas):
        items = list(ProtocoloCargas or [])
        return RetornoOfint(CodigoMensagem=len(items), DataRetorno="15/12/2026",
                            Mensagem=",".join(str(i) for i in items[:5]), Objeto=sum(items),
                            Status=True)


class NFe(ServiceBase):
    @rpc(ByteArray, _returns=RetornoOfstring, _out_variable_name="EnviarArquivoXMLNFeResult")
    def EnviarArquivoXMLNFe(ctx, arquivo):
        data = b"".join(arquivo or [])
        return RetornoOfstring(CodigoMensagem=len(data), DataRetorno=None,
                               Mensagem="bytes", Objeto=data.decode("utf-8"), Status=True)


class CTe(ServiceBase):
    @rpc(Integer32, Unicode, Decimal, Unicode, Unicode, Unicode, _returns=RetornoOfboolean,
         _out_variable_name="AnularCTeResult")
    def AnularCTe(ctx, protocoloCTe, dataEventoDesacordo, valorCTeSustituicao, cnpjTomador,
                  observacaoCTeAnulacao, observacaoCTeSustituicao):
        return RetornoOfboolean(
            CodigoMensagem=protocoloCTe, DataRetorno=dataEventoDesacordo,
            Mensagem="%s|%s|%s|%s" % (valorCTeSustituicao, cnpjTomador, observacaoCTeAnulacao,
                                      observacaoCTeSustituicao),
            Objeto=valorCTeSustituicao == PyDecimal("1234567890.12345"), Status=True)


class MDFe(ServiceBase):
    @rpc(Unicode, StatusMDFe, Unicode, DateTime, Unicode, Unicode, _returns=RetornoOfboolean,
         _out_variable_name="AtualizarSituacaoMDFeAquaviarioResult")
    def AtualizarSituacaoMDFeAquaviario(ctx, chaveMDFe, statusMDFe, protocolo, dataEvento,
                                        mensagemRetornoSefaz, motivo):
        return RetornoOfboolean(CodigoMensagem=0, DataRetorno=dataEvento.isoformat(),
                                Mensagem="%s|%s|%s" % (chaveMDFe, statusMDFe, motivo),
                                Objeto=statusMDFe == "Autorizado", Status=False)


# Risk management: a result whose class extends a base of another namespace.
class RetornoModelo(ComplexModel):
    __namespace__ = APISUL_BASE
    _type_info = [("MensagensErro", Unicode), ("TransacaoOk", Boolean)]


SMPResumida = model("SMPResumidaModeloIntegracao", APISUL_MODELO, [
    ("CNPJTransportadora", Unicode), ("DataInicioViagem", DateTime),
    ("DocumentoControle", Unicode), ("Frota", Unicode), ("NumeroSMP", Integer32),
    ("Placa", Unicode), ("Status", Unicode)])


class RetornoBuscaListaSMP(RetornoModelo):
    __namespace__ = APISUL_RETORNO
    _type_info = [("ListaResumidaSMPs", Array(SMPResumida).customize(
        __namespace__=APISUL_MODELO, __type_name__="ArrayOfSMPResumidaModeloIntegracao"))]


class Smp(ServiceBase):
    @rpc(Integer32, _returns=RetornoBuscaListaSMP, _out_variable_name="BuscaListaSMPResult")
    def BuscaListaSMP(ctx, token):
        from datetime import datetime
        items = [SMPResumida(CNPJTransportadora="12345678000190",
                             DataInicioViagem=datetime(2026, 12, 15, 8, 30), Frota="F%d" % token,
                             NumeroSMP=token + i, Placa="ABC1D23", Status="Ativa")
                 for i in range(2)]
        return RetornoBuscaListaSMP(TransacaoOk=True, ListaResumidaSMPs=items)


# NF-e retrieval and route planning (ASMX, document style, plain strings).
class InvoiceCare(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, _returns=Unicode, _out_variable_name="ObterDadosNFeResult")
    def ObterDadosNFe(ctx, userName, Password, chaveNFe):
        return "NFe %s for %s" % (chaveNFe, userName)


class Visilog(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, Unicode, Unicode, _returns=Unicode,
         _out_variable_name="getRotasResult")
    def getRotas(ctx, SeacAut, Lote, status, codRota, date):
        return "|".join(str(v) for v in (SeacAut, Lote, status, codRota, date))


# Freight-payment card: unqualified elements, unwrapped repeated fields.
fieldTO = model("fieldTO", FREIGHTCARD, [("key", Unicode(sub_ns="")),
                                         ("value", Unicode(sub_ns=""))])
requestTO = model("requestTO", FREIGHTCARD, [
    ("context", Unicode(sub_ns="")),
    ("fields", fieldTO.customize(max_occurs="unbounded", sub_ns=""))])


class PamCard(ServiceBase):
    @rpc(requestTO.customize(sub_ns=""),
         _returns=Array(fieldTO.customize(sub_name="fields", sub_ns="")).customize(sub_ns=""),
         _out_variable_name="return")
    def execute(ctx, arg0):
        out = [fieldTO(key="context", value=arg0.context)]
        for f in arg0.fields or []:
            out.append(fieldTO(key=f.key, value=(f.value or "").upper()))
        return out


# Cargo insurance (RPC): also the fault example.
class Atm(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, Unicode, _returns=Unicode, _out_variable_name="return")
    def averbaCTe(ctx, usuario, senha, codatm, xmlCTe):
        if usuario == "recusado":
            raise Fault(faultcode="Client.Autenticacao", faultstring="Usuário não autorizado",
                        faultactor="urn:ATMWebSvr", detail={"codigo": "401"})
        return "averbado %s %s %d" % (usuario, codatm, len(xmlCTe or ""))


def app(service, tns):
    return WsgiApplication(Application([service], tns=tns, in_protocol=Soap11(),
                                       out_protocol=Soap11()))


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    logging.basicConfig(level=logging.CRITICAL)
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    mounter = WsgiMounter({
        "sivira": app(SiviraSoap, TRACKING),
        "siviraget": app(SiviraGet, TRACKING),
        "leitor": app(Leitor, "http://leitorcarnes.example/"),
        "cep": app(Cep, "urn:U_XVQ-IXVQCep"),
        "cargas": app(Cargas, TEMPURI),
        "nfe": app(NFe, TEMPURI),
        "cte": app(CTe, TEMPURI),
        "mdfe": app(MDFe, TEMPURI),
        "invoicecare": app(InvoiceCare, TEMPURI),
        "xvq": app(Xvq, "urn:U_XVQ-IXVQ"),
        "visilog": app(Visilog, TEMPURI),
        "smp": app(Smp, TEMPURI),
        "pamcard": app(PamCard, FREIGHTCARD),
        "atm": app(Atm, "urn:ATMWebSvr"),
    })
    server = make_server("127.0.0.1", port, mounter, handler_class=QuietHandler)
    print("port %d" % server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
