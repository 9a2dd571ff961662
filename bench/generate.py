#!/usr/bin/env python3
"""Writes a commercial data packet of N items, as the program writes it back: the 40
columns of the item dataset, texts in Windows-1252, every row inserted while recording.

usage: generate.py N OUT
"""
import random
import sys

COLUMNS = [
    ("FORNECEDOR", "i4", 0), ("ENTIDADE", "i4", 0), ("NOMEENTIDADE", "string", 100),
    ("EXERCICIO", "i4", 0), ("TIPOLICITACAO", "i4", 0), ("LICITACAO", "string", 10),
    ("FORMAAPURACAO", "string", 1), ("DESCTIPOLICITACAO", "string", 100), ("LOTE", "i4", 0),
    ("ORDEM", "i4", 0), ("DESCITEM", "string", 4000), ("UNIDADE", "string", 6),
    ("QUANTIDADE", "r8", 0), ("VALORMAXIMO", "r8", 0), ("VALORPROPOSTA", "r8", 0),
    ("OBSPROPOSTA", "string", 200), ("NUMEROLICITACAO", "i4", 0), ("TIPOPESSOA", "string", 1),
    ("NOME_FORNECEDOR", "string", 80), ("NOME_CONTATO", "string", 60),
    ("CNPJ_CPF", "string", 20), ("INSC_ESTADUAL", "string", 20), ("ENDERECO", "string", 500),
    ("FORMAPAGTO", "string", 1000), ("PRAZOENTREGA", "i4", 0), ("VALIDADE", "i4", 0),
    ("TELEFONE", "string", 20), ("VALIDADEPROPOSTA", "i4", 0), ("DATAPROPOSTA", "date", 0),
    ("TIPO", "i4", 0), ("DESCLOTE", "string", 2000), ("VALIDAMARCAESP", "boolean", 0),
    ("MICROPEQUENA", "string", 1), ("DATAVALIDADE", "date", 0), ("PERCENTUAL", "string", 1),
    ("AGENCIA", "string", 10), ("CONTA", "string", 25), ("RESPONSAVEL", "string", 400),
    ("CARGO", "string", 50), ("BANCO", "string", 20),
]

WORDS = ("papel sulfite caneta esferográfica lápis borracha grampeador clipes pasta "
         "arquivo envelope etiqueta adesiva toner cartucho impressora monitor teclado "
         "mouse cadeira giratória mesa escritório armário aço água mineral café açúcar "
         "detergente sabão álcool gel máscara luva descartável seringa gaze algodão "
         "medicamento dipirona paracetamol soro fisiológico pneu óleo lubrificante "
         "combustível gasolina diesel cimento areia tijolo telha tinta acrílica pincel "
         "lâmpada fluorescente cabo elétrico disjuntor tomada refeição merenda feijão "
         "arroz macarrão óleo de soja leite em pó carne bovina frango peça reposição "
         "manutenção preventiva serviço técnico especializado caminhão ônibus escolar "
         "embalagem unidade caixa com cem folhas tamanho A4 gramatura 75 g/m² cor branca "
         "conforme descrição do termo de referência anexo ao edital").split()
SUPPLIER = ("TIPOPESSOA", "NOME_FORNECEDOR", "NOME_CONTATO", "CNPJ_CPF", "INSC_ESTADUAL",
            "ENDERECO", "TELEFONE", "VALIDADEPROPOSTA", "DATAPROPOSTA", "MICROPEQUENA", "AGENCIA",
            "CONTA", "RESPONSAVEL", "CARGO", "BANCO")
UNITS = ["UN", "CX", "PCT", "KG", "LT", "M", "RESMA", "FR", "GL"]


def esc(s):
    out = []
    for c in s:
        out.append({"<": "&lt;", ">": "&gt;", "&": "&amp;", "'": "&apos;", '"': "&quot;",
                    "\r": "&#013;", "\n": "&#010;", "\t": "&#009;", "\\": "&#092;"}.get(c, c))
    return "".join(out)


def gcvt(v):
    """The files' float text: 17 correctly rounded digits, rounded half up to 16."""
    mant, exp = ("%.16e" % float(v)).split("e")
    neg = mant.startswith("-")
    digits = list(mant.lstrip("-").replace(".", ""))
    e = int(exp)
    if digits[16] >= "5":
        i = 15
        while i >= 0 and digits[i] == "9":
            digits[i] = "0"
            i -= 1
        if i < 0:
            digits[0] = "1"
            e += 1
        else:
            digits[i] = str(int(digits[i]) + 1)
    d = "".join(digits[:16]).rstrip("0") or "0"
    if float(v) == 0:
        return "0."
    if -1 <= e <= 15:
        if e == -1:
            s = "0." + d
        else:
            whole = (d + "0" * 16)[: e + 1]
            frac = d[e + 1:]
            s = whole if e == 15 else whole + "." + frac
    else:
        s = d[0] + "." + d[1:] + "e" + ("-" if e < 0 else "+") + "%03d" % abs(e)
    return ("-" if neg else "") + s


def sentence(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi))).capitalize()


def main():
    count = int(sys.argv[1])
    out_path = sys.argv[2]
    rng = random.Random(count)
    head = ['<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>']
    for name, typ, width in COLUMNS:
        w = f' WIDTH="{width}"' if width else ""
        head.append(f'<FIELD attrname="{name}" fieldtype="{typ}"{w}/>')
    log = " ".join(f"{i} 0 4" for i in range(1, count + 1))
    head.append(f'</FIELDS><PARAMS CHANGE_LOG="{log}"/></METADATA><ROWDATA>')
    parts = ["".join(head)]
    lote = 1
    ordem = 0
    lote_desc = sentence(rng, 6, 20)
    for i in range(count):
        ordem += 1
        if ordem > rng.randint(5, 40):
            lote += 1
            ordem = 1
            lote_desc = sentence(rng, 6, 20)
        max_price = round(rng.uniform(0.5, 5000), 4)
        priced = rng.random() < 0.7
        values = {
            "FORNECEDOR": "4711", "ENTIDADE": "12", "NOMEENTIDADE": "Prefeitura Municipal de São João da Boa Vista",
            "EXERCICIO": "2024", "TIPOLICITACAO": "3", "LICITACAO": "PE-045",
            "FORMAAPURACAO": rng.choice("GI"), "DESCTIPOLICITACAO": "Pregão Eletrônico para Registro de Preços",
            "LOTE": str(lote), "ORDEM": str(ordem), "DESCITEM": sentence(rng, 3, 22),
            "UNIDADE": rng.choice(UNITS), "QUANTIDADE": gcvt(rng.randint(1, 5000)),
            "VALORMAXIMO": gcvt(max_price),
            "NUMEROLICITACAO": "45", "TIPOPESSOA": "J",
            "NOME_FORNECEDOR": "Comércio de Materiais Três Irmãos Ltda.", "NOME_CONTATO": "José Antônio Conceição",
            "CNPJ_CPF": "11222333000181", "INSC_ESTADUAL": "123456789110",
            "ENDERECO": "Rua Coronel João Guimarães, 1.234 – Centro – São João da Boa Vista/SP",
            "FORMAPAGTO": "Pagamento em até 30 (trinta) dias após a entrega, mediante nota fiscal atestada.",
            "PRAZOENTREGA": "10", "VALIDADE": "60", "TELEFONE": "1936231234",
            "VALIDADEPROPOSTA": "60", "DATAPROPOSTA": "20240315", "TIPO": "0",
            "DESCLOTE": f"Lote {lote}: {lote_desc}", "VALIDAMARCAESP": rng.choice(["TRUE", "FALSE"]),
            "MICROPEQUENA": "S", "PERCENTUAL": "N", "AGENCIA": "0123-4", "CONTA": "45678-9",
            "RESPONSAVEL": "Maria da Graça Gonçalves", "CARGO": "Sócia-gerente", "BANCO": "Banco do Brasil",
        }
        # The supplier's header lives in the first row only.
        if i > 0:
            for name in SUPPLIER:
                del values[name]
        if priced:
            values["VALORPROPOSTA"] = gcvt(round(max_price * rng.uniform(0.6, 1.0), 4))
            values["OBSPROPOSTA"] = "Marca " + rng.choice(["Acme", "Tilibra", "Faber-Castell", "BIC", "Própria"])
            values["DATAVALIDADE"] = "2025%02d%02d" % (rng.randint(1, 12), rng.randint(1, 28))
        row = ['<ROW RowState="4"']
        for name, _, _ in COLUMNS:
            if name in values:
                row.append(f' {name}="{esc(values[name])}"')
        row.append("/>")
        parts.append("".join(row))
    parts.append("</ROWDATA></DATAPACKET>")
    with open(out_path, "wb") as f:
        f.write("".join(parts).encode("cp1252"))


if __name__ == "__main__":
    main()
