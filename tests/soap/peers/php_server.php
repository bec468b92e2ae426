<?php
// A SOAP peer for the call tests: PHP's own SoapServer, run by PHP's built-in
// web server (php -S 127.0.0.1:PORT php_server.php).
//   PEER_WSDL      our WSDL of the interface (WSDL mode); empty: non-WSDL
//                  mode (rpc/encoded), with PEER_URI as the service's URI
//   PEER_ANSWERS   JSON file: operation -> the value to answer with
//   PEER_LOG       every call is appended here as one JSON line
//                  [operation, arguments as PHP read them]
// A value {"@type": [ns, name], "@value": v} in the answers is sent as a
// SoapVar of that type (non-WSDL mode writes what it is told).

function toSoap($v)
{
    if (is_array($v) && array_key_exists('@type', $v)) {
        return new SoapVar(toSoap($v['@value']), SOAP_ENC_OBJECT, $v['@type'][1], $v['@type'][0]);
    }
    if (is_array($v) && array_is_list($v)) {
        return array_map('toSoap', $v);
    }
    if (is_array($v)) {
        $o = new stdClass();
        foreach ($v as $k => $item) {
            $o->$k = toSoap($item);
        }
        return $o;
    }
    return $v;
}

class Peer
{
    public function __call($name, $args)
    {
        file_put_contents(getenv('PEER_LOG'),
            json_encode([$name, $args], JSON_UNESCAPED_UNICODE | JSON_PRESERVE_ZERO_FRACTION) . "\n",
            FILE_APPEND);
        $answers = json_decode(file_get_contents(getenv('PEER_ANSWERS')), true);
        if (!array_key_exists($name, $answers)) {
            throw new SoapFault('Server', "no answer for $name");
        }
        return toSoap($answers[$name]);
    }
}

$wsdl = getenv('PEER_WSDL');
$options = ['encoding' => 'UTF-8', 'cache_wsdl' => WSDL_CACHE_NONE,
            'features' => SOAP_SINGLE_ELEMENT_ARRAYS];
if ($wsdl) {
    $server = new SoapServer($wsdl, $options);
} else {
    $options['uri'] = getenv('PEER_URI');
    $server = new SoapServer(null, $options);
}
$server->setObject(new Peer());
$server->handle();
